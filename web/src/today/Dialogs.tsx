import { useEffect, useRef, useState } from "react";
import { refusalText, type Api } from "../api";
import { formatClock, formatDuration, formatShortDate, fromTimeInput, toTimeInput } from "../format";
import { displayName } from "../programs";
import type { AddTimeResult, Client, ProgramMap, SearchHit } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { ModalFrame } from "../ui/ModalFrame";
import { becauseText } from "./dayLogic";
import { KindOfWorkField, NOTE_MAX, TimeRangeFields } from "./fields";
import { ProgramIconView } from "./Tile";

export function WhyDialog(props: { reason: string; client: string; ruleId: number | null; onClose: () => void; onForget: (ruleId: number) => void }) {
  const { ruleId } = props;
  return (
    <ModalFrame label="Why this was suggested" onCancel={props.onClose}>
      <h2>Why {props.client}?</h2>
      <p>Because {becauseText(props.reason, ruleId)}.</p>
      <p className="muted">
        {ruleId !== null
          ? "That is one of your rules. A rule only suggests: nothing goes on a client until you choose it, and you can change or switch off any rule on the Rules tab."
          : "This client's own app said it was open. It only suggests: nothing goes on a client until you choose it."}
      </p>
      <div className="row modal-buttons">
        <button className="btn primary" data-autofocus="" onClick={props.onClose}>
          Close
        </button>
        {ruleId !== null && (
          <button
            className="btn"
            onClick={() => {
              props.onClose();
              props.onForget(ruleId);
            }}
          >
            Forget this rule
          </button>
        )}
      </div>
    </ModalFrame>
  );
}

const SEARCH_DELAY_MS = 200;

export function SearchDialog(props: { api: Api; clients: Client[]; icons: ProgramMap; names: ProgramMap; onOpenDay: (t: number) => void; onClose: () => void }) {
  const [text, setText] = useState("");
  const [hits, setHits] = useState<SearchHit[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const seq = useRef(0);

  useEffect(() => {
    const n = ++seq.current;
    if (text.trim().length < 2) {
      setHits(null);
      return;
    }
    const timer = setTimeout(() => {
      props.api.searchDays(text).then(
        (found) => {
          if (n !== seq.current) return;
          setError(null);
          setHits(found);
        },
        (reason) => n === seq.current && setError(refusalText(reason)),
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text, props.api]);

  return (
    <ModalFrame label="Search past days" onCancel={props.onClose}>
      <h2>Search past days</h2>
      <p className="muted">Finds a program, window title, website, folder or note from the days still kept on this computer. Nothing here is sent anywhere.</p>
      <input
        className="wide-field"
        aria-label="Search"
        data-autofocus=""
        placeholder="For example example.com/invoices, or a file name"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <ErrorLine text={error} />
      {hits && hits.length === 0 && <p>Nothing found.</p>}
      {hits && hits.length > 0 && (
        <ul className="search-results" aria-label="Results">
          {hits.map((h, i) => {
            const name = displayName(props.names, h.program);
            const client = h.clientId !== null ? props.clients.find((c) => c.id === h.clientId) : undefined;
            const date = formatShortDate(h.start);
            return (
              <li key={`${h.start}-${i}`}>
                <ProgramIconView program={h.program} label={name} icons={props.icons} />
                <div className="hit">
                  <b>{h.title || name}</b>
                  <div className="small muted">
                    {date}, {formatClock(h.start)} · {formatDuration(h.end - h.start)} · {name}
                    {client ? ` · ${client.name}` : ""}
                  </div>
                  {h.place && <div className="small">{h.place}</div>}
                  {h.note && <div className="small">Note: {h.note}</div>}
                </div>
                <button className="btn small-btn" aria-label={`Open ${date}`} onClick={() => props.onOpenDay(h.start)}>
                  Open day
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <div className="row modal-buttons">
        <button className="btn" onClick={props.onClose}>
          Close
        </button>
      </div>
    </ModalFrame>
  );
}

export interface AddTimeRequest {
  from: number;
  to: number;
  clientId?: number | null;
  note?: string;
  title?: string;
  meeting?: boolean;
}


export function AddTimeDialog(props: {
  api: Api;
  day: number;
  request: AddTimeRequest;
  clients: Client[];
  business: string | null;
  kinds: string[];
  onAdded: (result: AddTimeResult, clientName: string | null) => void;
  onClose: () => void;
}) {
  const { request } = props;
  const [fromText, setFromText] = useState(toTimeInput(request.from));
  const [toText, setToText] = useState(toTimeInput(request.to));
  const [clientId, setClientId] = useState<number | null>(request.clientId ?? null);
  const [jobId, setJobId] = useState<string | null>(null);
  const [note, setNote] = useState(request.note ?? "");
  const [kind, setKind] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const client = props.clients.find((c) => c.id === clientId) ?? null;
  const from = fromTimeInput(props.day, fromText);
  const to = fromTimeInput(props.day, toText);

  const add = async () => {
    setError(null);
    if (!client) return setError("Choose who this time was for");
    if (from === null || to === null || to <= from) return setError("The end has to be after the start");
    setBusy(true);
    try {
      const result = request.meeting
        ? await props.api.addMeeting(props.day, from, to, client.id, jobId, request.title ?? "", note, kind)
        : await props.api.addTime(props.day, from, to, client.id, jobId, note, kind);
      if (result.addedSecs === 0) setError("That time is already on a client, so nothing was added.");
      else props.onAdded(result, client.name);
    } catch (reason) {
      setError(refusalText(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <ModalFrame label={request.meeting ? "Add this meeting" : "Add time"} onCancel={props.onClose}>
      <h2>{request.meeting ? "Add this meeting" : "Add time"}</h2>
      <p className="muted">
        {request.meeting
          ? `${request.title || "Meeting"}. Time already on a client is left as it is.`
          : "For time that was not at this computer: a call, a site visit, a meeting on someone else's laptop. Time already on a client is left as it is."}
      </p>
      <TimeRangeFields from={fromText} to={toText} onFrom={setFromText} onTo={setToText}>
        {from !== null && to !== null && to > from && <span className="muted">{formatDuration(to - from)}</span>}
      </TimeRangeFields>
      <div className="stack form-gap">
        <label className="field">
          Who was it for
          <select
            aria-label="Client"
            data-autofocus=""
            value={clientId ?? ""}
            onChange={(e) => {
              setClientId(e.target.value === "" ? null : Number(e.target.value));
              setJobId(null);
            }}
          >
            <option value="">Choose</option>
            {props.clients.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
                {c.nonBillable !== null ? " (not billable)" : ""}
              </option>
            ))}
          </select>
        </label>
        {client && client.projects.length > 0 && (
          <label className="field">
            Job
            <select value={jobId ?? ""} onChange={(e) => setJobId(e.target.value === "" ? null : e.target.value)}>
              <option value="">{client.fallbackIsGeneral ? "General" : "No job"}</option>
              {client.projects.map((j) => (
                <option key={j.id} value={j.id}>
                  {j.title}
                </option>
              ))}
            </select>
          </label>
        )}
        <label className="field">
          Note
          <textarea rows={2} maxLength={NOTE_MAX} placeholder="What it was" value={note} onChange={(e) => setNote(e.target.value)} />
        </label>
        <KindOfWorkField listId="add-time-kinds" placeholder="For example Meetings" value={kind} onChange={setKind} kinds={props.kinds} />
      </div>
      <p className="small muted">Your note and kind of work are sent to {props.business ?? "your business"} with the time.</p>
      <ErrorLine text={error} />
      <div className="row modal-buttons">
        <button className="btn primary" disabled={busy} onClick={add}>
          {busy ? "Adding" : "Add"}
        </button>
        <button className="btn" onClick={props.onClose}>
          Cancel
        </button>
      </div>
    </ModalFrame>
  );
}
