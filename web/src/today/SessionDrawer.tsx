import { useEffect, useRef, useState } from "react";
import { useDialogFocus } from "../ui/dialogFocus";
import { refusalText, type Api } from "../api";
import { formatClock, formatDuration } from "../format";
import { displayName } from "../programs";
import type { Block, BlockDetail, DayView, ProgramMap } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { detailBarPercent, groupByDisplayName } from "./dayLogic";
import { KindOfWorkField, NOTE_MAX } from "./fields";
import { ProgramIconView } from "./Tile";

const NEVER_STOPPED = ["Private", "Windows"];

/** Whether `node` scrolls on in the wheel's direction. */
function scrollsOn(node: Element, down: boolean) {
  if (node.scrollHeight <= node.clientHeight + 1 || !/auto|scroll/.test(getComputedStyle(node).overflowY)) return false;
  return down ? node.scrollTop + node.clientHeight < node.scrollHeight - 1 : node.scrollTop > 0;
}

/**
 * While the drawer is open the page behind it holds still: the wheel scrolls
 * only the drawer, a field in it, or a dialog opened over it, and never the
 * page, also when the drawer has nothing to scroll (where the web engine
 * would otherwise hand the wheel on to the page). The page's own scrolling
 * is not switched off: locking it made the whole window be drawn again.
 */
function useWheelKept() {
  useEffect(() => {
    const onWheel = (e: WheelEvent) => {
      if (e.ctrlKey || e.deltaY === 0) return;
      const target = e.target instanceof Element ? e.target : null;
      const holder = target?.closest("[role=dialog]") ?? null;
      if (holder) {
        const down = e.deltaY > 0;
        for (let node: Element | null = target; node && holder.contains(node); node = node.parentElement) {
          if (scrollsOn(node, down)) return;
        }
      }
      e.preventDefault();
    };
    window.addEventListener("wheel", onWheel, { passive: false });
    return () => window.removeEventListener("wheel", onWheel);
  }, []);
}

/** What one block was made of, with its note and kind of work. */
export function SessionDrawer(props: {
  api: Api;
  day: number;
  block: Block;
  icons: ProgramMap;
  names: ProgramMap;
  business: string | null;
  kinds: string[];
  onSaved: (view: DayView) => void;
  onStopped: () => void;
  onClose: () => void;
}) {
  const { api, block: b } = props;
  const [detail, setDetail] = useState<BlockDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState(b.note ?? "");
  const [kind, setKind] = useState(b.activityType ?? "");
  const [asking, setAsking] = useState<{ name: string; key: string; removePast: boolean; error: string | null } | null>(null);
  const noteField = useRef<HTMLTextAreaElement>(null);
  const drawer = useRef<HTMLDivElement>(null);
  useWheelKept();
  // Escape leaves a field first (the drawer keeps the keyboard), then closes it.
  useDialogFocus(
    drawer,
    (e) => {
      const field = e.target instanceof HTMLElement && e.target.matches("input:not([type=checkbox]), textarea, select");
      if (field) drawer.current?.focus();
      else props.onClose();
    },
    { first: () => noteField.current },
  );

  useEffect(() => {
    let alive = true;
    api.blockDetail(b.start, b.end).then(
      (d) => alive && setDetail(d),
      (reason) => alive && setError(refusalText(reason)),
    );
    return () => {
      alive = false;
    };
  }, [api, b.start, b.end]);

  const length = b.end - b.start;
  const groups = detail ? groupByDisplayName(detail.programs, props.names) : [];
  const changed = note !== (b.note ?? "") || kind !== (b.activityType ?? "");

  const save = async () => {
    setError(null);
    try {
      props.onSaved(await api.setBlockNote(props.day, b.start, b.end, note, kind));
    } catch (reason) {
      setError(refusalText(reason));
    }
  };

  const stop = async () => {
    if (!asking) return;
    try {
      await api.ignoreProgram(asking.key, asking.removePast);
      setAsking(null);
      props.onStopped();
    } catch (reason) {
      setAsking({ ...asking, error: refusalText(reason) });
    }
  };

  return (
    <div className="drawer" ref={drawer} tabIndex={-1} role="dialog" aria-label="Session details" data-drawer="">
      <div className="drawer-head">
        <div>
          <h2>
            {formatClock(b.start)} to {formatClock(b.end)}
          </h2>
          <span className="muted">{formatDuration(b.notedSecs)} noted</span>
        </div>
        <button className="btn icon ghost" aria-label="Close details" onClick={props.onClose}>
          ✕
        </button>
      </div>
      <div className="drawer-columns">
        <div>
          <h3 className="section-label">What was open</h3>
          {!detail ? (
            <p className="muted">Loading</p>
          ) : groups.length === 0 ? (
            <p className="muted">Nothing was kept for this time.</p>
          ) : (
            <ul className="detail-list" aria-label="Programs">
              {groups.map((g) => (
                <li key={g.name}>
                  <div className="row spread">
                    <span className="row">
                      <ProgramIconView program={g.keys[0]} label={g.name} icons={props.icons} small />
                      {g.name}
                    </span>
                    <span className="row">
                      <span className="muted small">{formatDuration(g.secs)}</span>
                      {!NEVER_STOPPED.includes(g.name) && g.keys.length === 1 && !asking && (
                        <button
                          className="btn ghost small-btn"
                          aria-label={`Stop noting ${g.name}`}
                          title="Never note this app again"
                          onClick={() => setAsking({ name: g.name, key: g.keys[0], removePast: true, error: null })}
                        >
                          Stop noting
                        </button>
                      )}
                    </span>
                  </div>
                  <div className="detail-bar" aria-hidden="true">
                    <span style={{ width: `${Math.min(100, detailBarPercent(g.secs, length))}%` }} />
                  </div>
                  {asking?.name === g.name && (
                    <div className="prompt" role="group" aria-label={`Stop noting ${g.name}?`}>
                      <p>Stop noting {g.name}? Time in it won't be noted again. You can undo this in My data.</p>
                      <label className="switch">
                        <input type="checkbox" checked={asking.removePast} onChange={(e) => setAsking({ ...asking, removePast: e.target.checked })} />
                        <span className="track" aria-hidden="true" /> Also remove what was already noted for it (time you have already confirmed stays)
                      </label>
                      <ErrorLine text={asking.error} />
                      <div className="row">
                        <button className="btn primary small-btn" onClick={stop}>
                          Stop noting {g.name}
                        </button>
                        <button className="btn small-btn" onClick={() => setAsking(null)}>
                          Cancel
                        </button>
                      </div>
                    </div>
                  )}
                </li>
              ))}
            </ul>
          )}
          {detail && detail.places.length > 0 && (
            <>
              <h3 className="section-label">Websites and folders</h3>
              <ul className="detail-list plain">
                {detail.places.map((p) => (
                  <li key={p.place} className="row spread">
                    <span className="cut" title={p.place}>
                      {p.place}
                    </span>
                    <span className="muted small">{formatDuration(p.secs)}</span>
                  </li>
                ))}
              </ul>
            </>
          )}
          {detail && detail.windows.length > 0 && (
            <>
              <h3 className="section-label">Windows</h3>
              <ul className="detail-list plain">
                {detail.windows.map((w, i) => (
                  <li key={i}>
                    <div className="cut" title={w.title}>
                      {w.title}
                    </div>
                    <div className="muted small">
                      {w.program} · {formatDuration(w.secs)}
                    </div>
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
        <div>
          <h3 className="section-label">In the order it happened</h3>
          {!detail ? (
            <p className="muted">Loading</p>
          ) : detail.timeline.length === 0 ? (
            <p className="muted">Nothing was kept for this time.</p>
          ) : (
            <ul className="timeline" aria-label="Timeline">
              {detail.timeline.map((t, i) => {
                const name = displayName(props.names, t.program);
                return (
                  <li key={i}>
                    <span className="muted small">{formatClock(t.start)}</span>
                    <ProgramIconView program={t.program} label={name} icons={props.icons} small />
                    <span className="cut" aria-label={t.title ? `${name}: ${t.title}` : name}>
                      {t.title || name}
                    </span>
                    <span className="muted small">{formatDuration(t.end - t.start)}</span>
                  </li>
                );
              })}
            </ul>
          )}
          <h3 className="section-label">Your note</h3>
          <textarea
            ref={noteField}
            aria-label="Note"
            rows={3}
            maxLength={NOTE_MAX}
            placeholder="What you did, in your words"
            value={note}
            onChange={(e) => setNote(e.target.value)}
          />
          <div className="small muted">
            {note.length}/{NOTE_MAX}
          </div>
          <KindOfWorkField listId="drawer-kinds" placeholder="For example Bookkeeping" value={kind} onChange={setKind} kinds={props.kinds} />
          <p className="small muted">
            Your note and kind of work are sent to {props.business ?? "your business"} with the time. Window titles and programs stay on this computer.
          </p>
          <ErrorLine text={error} />
          <button className="btn primary" disabled={!changed} onClick={save}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
