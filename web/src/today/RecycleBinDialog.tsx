import { useState } from "react";
import { formatClock, formatDuration, formatShortDate } from "../format";
import { displayName } from "../programs";
import type { ProgramMap, RecycledBlock } from "../types";
import { ModalFrame } from "../ui/ModalFrame";

export function RecycleBinDialog(props: {
  bin: RecycledBlock[];
  names: ProgramMap;
  onRestore: (entry: RecycledBlock) => void;
  onEmpty: () => void;
  onClose: () => void;
}) {
  const [asking, setAsking] = useState(false);
  const n = props.bin.length;
  return (
    <ModalFrame label="Recycle bin" onCancel={props.onClose}>
      <h2>Recycle bin</h2>
      <p className="muted">
        Deleted sessions wait here, on this computer, until you restore them or erase the bin. They are never sent to your business.
      </p>
      {n === 0 ? (
        <p>The bin is empty.</p>
      ) : (
        <ul className="bin-list" aria-label="Deleted sessions">
          {props.bin.map((e) => {
            const when = `${formatShortDate(e.start)}, ${formatClock(e.start)} to ${formatClock(e.end)}`;
            return (
              <li key={`${e.start}-${e.deletedAt}`}>
                <div>
                  <b>{when}</b>
                  <div className="small muted">
                    {formatDuration(e.notedSecs)} · {e.programs.length > 0 ? e.programs.map((p) => displayName(props.names, p)).join(", ") : "nothing noted"}
                  </div>
                  {e.titles.length > 0 && <div className="small">{e.titles[0]}</div>}
                </div>
                <button
                  className="btn small-btn"
                  aria-label={`Restore ${formatShortDate(e.start)} ${formatClock(e.start)} to ${formatClock(e.end)}`}
                  onClick={() => props.onRestore(e)}
                >
                  Restore
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {asking ? (
        <div className="row modal-buttons" role="group" aria-label="Erase the bin?">
          <span>
            Erase {n} {n === 1 ? "session" : "sessions"} for good? This cannot be undone.
          </span>
          <button
            className="btn danger"
            onClick={() => {
              setAsking(false);
              props.onEmpty();
            }}
          >
            Erase
          </button>
          <button className="btn" onClick={() => setAsking(false)}>
            Cancel
          </button>
        </div>
      ) : (
        <div className="row modal-buttons">
          <button className="btn" disabled={n === 0} onClick={() => setAsking(true)}>
            Empty bin
          </button>
          <button className="btn primary" data-autofocus="" onClick={props.onClose}>
            Close
          </button>
        </div>
      )}
    </ModalFrame>
  );
}
