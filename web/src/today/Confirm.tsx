import { useState } from "react";
import { clientColour } from "../colours";
import { formatClock, formatDuration } from "../format";
import type { Client, DayView, SendPreview, SendStatus } from "../types";
import { ModalFrame } from "../ui/ModalFrame";
import { confirmSummary } from "./dayLogic";

/**
 * The confirm dialog. Signed in, its figures are those the send will carry
 * (`toSend`: clock minutes per client and in all, as the day's payload rounds
 * them; undefined while they are read); otherwise the time on this computer.
 */
export function ConfirmDayDialog(props: {
  view: DayView;
  clients: Client[];
  business: string | null;
  toSend: SendPreview | null | undefined;
  busy: boolean;
  onCancel: () => void;
  onConfirm: (skipFromNowOn: boolean) => void;
}) {
  const [skip, setSkip] = useState(false);
  const { toSend } = props;
  const rows = confirmSummary(props.view.blocks, props.clients);
  const sent = new Map(toSend?.clients.map((c) => [c.clientId, c.minutes * 60]) ?? []);
  const figure = (secs: number | undefined) => (toSend === undefined ? "…" : formatDuration(secs ?? 0));
  const rowSecs = (id: number, secs: number) => (toSend ? sent.get(id) : secs);
  const assigned = toSend ? toSend.assignedMinutes * 60 : props.view.assignedSecs;
  return (
    <ModalFrame label="Confirm your day" onCancel={props.onCancel}>
      <h2>Confirm your day</h2>
      <p>{props.business ? `This is what ${props.business} will receive.` : "This stays on this computer until you connect to your business."}</p>
      <ul className="summary" aria-label="Time per client">
        {rows.map((r) => (
          <li key={r.client.id} style={clientColour(r.client.id, r.client.nonBillable !== null)}>
            <span className="swatch" aria-hidden="true" />
            <span className="client-name">
              {r.client.name}
              {r.client.nonBillable !== null && <span className="muted small"> not billable</span>}
            </span>
            <span>{figure(rowSecs(r.client.id, r.secs))}</span>
          </li>
        ))}
      </ul>
      <p>
        <b>{figure(assigned)} assigned</b>
        {props.view.unassignedSecs > 0 && ` · ${formatDuration(props.view.unassignedSecs)} stays unassigned and is not sent`}
      </p>
      <label className="switch">
        <input type="checkbox" checked={skip} onChange={(e) => setSkip(e.target.checked)} />
        <span className="track" aria-hidden="true" /> Don't show this again (you can turn it back on in My data)
      </label>
      <div className="row modal-buttons">
        {/* Focusable while the figures are read, so the dialog takes the keyboard at once. */}
        <button
          className="btn primary"
          data-autofocus=""
          disabled={props.busy}
          aria-disabled={toSend === undefined}
          onClick={() => toSend !== undefined && props.onConfirm(skip)}
        >
          {props.busy ? "Sending" : props.business ? `Send to ${props.business}` : "Confirm"}
        </button>
        <button className="btn" onClick={props.onCancel}>
          Back
        </button>
      </div>
    </ModalFrame>
  );
}

export function SendStateLine({ state, onRetry }: { state: SendStatus | null; onRetry: () => void }) {
  if (!state || state.status === "nothingToSend") return null;
  const business = state.business ?? "your business";
  let text: string;
  switch (state.status) {
    case "sent":
      text = `Sent to ${business}${state.sentAt !== null ? ` at ${formatClock(state.sentAt)}` : ""}.`;
      break;
    case "waiting":
      text = state.message ?? `Saved here. It will be sent to ${business} in a moment.`;
      break;
    case "failed":
      text = state.message ?? "";
      break;
    case "notConnected":
      text = "Saved here. Connect to your business (Business tab) and it will be sent.";
      break;
    default:
      return null;
  }
  return (
    <p className={state.status === "failed" ? "send-state failed" : "send-state"} role="status">
      {text}
      {state.status === "failed" && (
        <button className="btn small-btn" onClick={onRetry}>
          Try again
        </button>
      )}
    </p>
  );
}
