import type { ReactNode } from "react";

export const NOTE_MAX = 500;
export const KIND_MAX = 60;

/** The "From" and "To" clock fields of a range, with whatever goes beside them. */
export function TimeRangeFields(props: { from: string; to: string; onFrom: (t: string) => void; onTo: (t: string) => void; children?: ReactNode }) {
  return (
    <div className="row time-range">
      <label className="field inline">
        From <input type="time" aria-label="From" value={props.from} onChange={(e) => props.onFrom(e.target.value)} />
      </label>
      <label className="field inline">
        To <input type="time" aria-label="To" value={props.to} onChange={(e) => props.onTo(e.target.value)} />
      </label>
      {props.children}
    </div>
  );
}

/** The kind-of-work field, offering the kinds already used that day. */
export function KindOfWorkField(props: { listId: string; placeholder: string; value: string; onChange: (t: string) => void; kinds: string[] }) {
  return (
    <label className="field">
      Kind of work
      <input list={props.listId} maxLength={KIND_MAX} placeholder={props.placeholder} value={props.value} onChange={(e) => props.onChange(e.target.value)} />
      <datalist id={props.listId}>
        {props.kinds.map((k) => (
          <option key={k} value={k} />
        ))}
      </datalist>
    </label>
  );
}
