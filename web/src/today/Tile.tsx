import { memo, type DragEvent } from "react";
import { clientColour } from "../colours";
import { formatClock, formatDuration } from "../format";
import { PRIVATE_PROGRAM, badgeLetter, displayName } from "../programs";
import type { Block, Client, ProgramMap } from "../types";
import { barPercent, becauseText } from "./dayLogic";

export function ProgramIconView({ program, label, icons, small }: { program: string; label: string | null; icons: ProgramMap; small?: boolean }) {
  const src = Object.prototype.hasOwnProperty.call(icons, program) ? icons[program] : undefined;
  const cls = small ? "program-icon small" : "program-icon";
  if (src) return <img className={cls} src={src} alt="" draggable={false} title={label || program} />;
  return (
    <span className={`${cls} badge`} title={label || program} aria-hidden="true">
      {badgeLetter(label, program)}
    </span>
  );
}

/** What a tile's controls do, the same object for every tile and every drawing. */
export interface TileActions {
  toggle: (b: Block) => void;
  remove: (b: Block) => void;
  unassign: (b: Block) => void;
  details: (b: Block) => void;
  why: (b: Block, clientName: string) => void;
  dragStart: (b: Block, e: DragEvent) => void;
  dragEnd: () => void;
}

export interface TileProps {
  block: Block;
  clients: Client[];
  icons: ProgramMap;
  names: ProgramMap;
  picked: boolean;
  actions: TileActions;
}

/** One block's tile; drawn again only when one of its props changes. */
export const SessionTile = memo(function SessionTile(p: TileProps) {
  const b = p.block;
  const a = p.actions;
  const client = b.clientId !== null ? p.clients.find((c) => c.id === b.clientId) : undefined;
  const suggested = b.clientId === null && b.suggestedClientId !== null ? p.clients.find((c) => c.id === b.suggestedClientId) : undefined;
  const state = b.clientId !== null ? "assigned" : b.suggestedClientId !== null ? "suggested" : "open";
  const colourId = b.clientId ?? b.suggestedClientId;
  const colourClient = client ?? suggested;
  const style = clientColour(colourId, colourClient ? colourClient.nonBillable !== null : false);
  const range = `${formatClock(b.start)} to ${formatClock(b.end)}`;
  const labels: string[] = [];
  const iconKeys: string[] = [];
  for (const program of b.programs) {
    const name = displayName(p.names, program);
    if (!labels.includes(name)) {
      labels.push(name);
      iconKeys.push(program);
    }
  }
  const programs = b.privateSecs > 0 && !b.programs.includes(PRIVATE_PROGRAM) ? [...b.programs, PRIVATE_PROGRAM] : b.programs;
  const job = client && b.projectId !== null ? client.projects.find((j) => j.id === b.projectId) : undefined;
  const cls = ["tile", state, p.picked ? "picked" : "", b.confirmed ? "confirmed" : ""].filter(Boolean).join(" ");
  return (
    <label className={cls} style={style} draggable={!b.confirmed} onDragStart={(e) => a.dragStart(b, e)} onDragEnd={a.dragEnd}>
      <input type="checkbox" className="tile-check" checked={p.picked} onChange={() => a.toggle(b)} aria-label={`Select ${range}`} />
      <div className="tile-icons">
        {iconKeys.slice(0, 4).map((key, i) => (
          <ProgramIconView key={key} program={key} label={labels[i]} icons={p.icons} small={i > 0} />
        ))}
      </div>
      <div className="tile-time">
        <b>{range}</b>
        <span className="muted">{formatDuration(b.notedSecs)}</span>
      </div>
      <div className="tile-programs small">{programs.join(", ")}</div>
      {b.titles.length > 0 && <div className="tile-titles small muted">{b.titles.join(" / ")}</div>}
      {(b.activityType || b.note) && (
        <div className="tile-note small">
          {b.activityType && <span className="kind">{b.activityType}</span>}
          {b.note && <span title={b.note}>✎ {b.note}</span>}
        </div>
      )}
      <div className="tile-bar" aria-hidden="true">
        <span style={{ width: `${barPercent(b.notedSecs)}%` }} />
      </div>
      <div className="tile-status">
        {b.clientId !== null ? (
          <span className="chip client-chip">
            {client?.name ?? "Client"}
            {job ? `, ${job.title}` : ""}
            {b.confirmed ? " ✓" : ""}
          </span>
        ) : b.suggestedClientId !== null ? (
          <span className="suggestion">
            <span className="chip suggested-chip" title={b.suggestedBecause ? `Because ${becauseText(b.suggestedBecause, b.suggestedRuleId)}` : undefined}>
              Suggested: {suggested?.name ?? "Client"}
            </span>
            {b.suggestedBecause && (
              <button
                type="button"
                className="btn link small-btn"
                aria-label={`Why was ${suggested?.name ?? "this client"} suggested?`}
                onClick={() => a.why(b, suggested?.name ?? "this client")}
              >
                Why?
              </button>
            )}
          </span>
        ) : (
          <span className="chip open-chip">Unassigned</span>
        )}
        <span className="tile-buttons">
          {!b.confirmed && (
            <button type="button" className="btn ghost small-btn" aria-label={`Delete ${range}`} onClick={() => a.remove(b)}>
              Delete
            </button>
          )}
          {b.clientId !== null && !b.confirmed && (
            <button type="button" className="btn ghost small-btn" aria-label={`Unassign ${range}`} onClick={() => a.unassign(b)}>
              Unassign
            </button>
          )}
          <button type="button" className="btn ghost small-btn" aria-label={`Details for ${range}`} onClick={() => a.details(b)}>
            Details
          </button>
        </span>
      </div>
    </label>
  );
});
