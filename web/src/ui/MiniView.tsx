import { useEffect, useState } from "react";
import type { Api } from "../api";
import { formatDuration } from "../format";
import type { DayStatus, NowOn } from "../types";
import { ExpandIcon } from "./Icons";
import { StateLine } from "./MainShell";

const NOW_ON_EVERY_MS = 5000;

/** Marks what the user may drag to move the undecorated small window. */
const DRAG = { "data-drag-region": "" };

export function currentClientText(paused: boolean, nowOn: NowOn | null): string {
  if (paused || nowOn?.state === "paused") return "Paused";
  if (nowOn?.state === "client" && nowOn.clientName) return nowOn.clientName;
  if (nowOn?.state === "off") return "Not started";
  return "Not on a client";
}

export function MiniView(props: {
  api: Api;
  status: DayStatus;
  runStatusCommand: (command: () => Promise<DayStatus>) => void;
  onExpand: () => void;
}) {
  const { api, status, runStatusCommand } = props;
  const paused = status.pausedUntil !== null;
  const [nowOn, setNowOn] = useState<NowOn | null>(null);

  useEffect(() => {
    document.documentElement.classList.add("mini");
    return () => document.documentElement.classList.remove("mini");
  }, []);

  useEffect(() => {
    let alive = true;
    const poll = () =>
      api.nowOn().then(
        (reply) => alive && setNowOn(reply),
        () => undefined,
      );
    poll();
    const timer = setInterval(poll, NOW_ON_EVERY_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [api, paused]);

  return (
    <section className="mini-view" aria-label="Tidemark, small window">
      <div
        className="mini-head"
        {...DRAG}
        onMouseDown={(e) => {
          // A press on the row, not on its button, moves the window while it lasts.
          if (e.button !== 0 || (e.target as Element).closest("button")) return;
          e.preventDefault();
          api.dragWindow().catch(() => undefined);
        }}
      >
        <StateLine status={status} drag />
        <span className="spacer" {...DRAG} />
        <button className="btn icon ghost" title="Back to the full window" aria-label="Expand" onClick={props.onExpand}>
          <ExpandIcon />
        </button>
      </div>
      <p className="mini-client" aria-label="Current client">
        {currentClientText(paused, nowOn)}
      </p>
      <p className="muted small">{formatDuration(status.notedSecsToday)} noted today</p>
      <div className="mini-buttons">
        {paused ? (
          <button className="btn primary" onClick={() => runStatusCommand(() => api.resume())}>
            Resume
          </button>
        ) : (
          <>
            <button className="btn" onClick={() => runStatusCommand(() => api.pause("10min"))}>
              Pause 10 min
            </button>
            <button className="btn" onClick={() => runStatusCommand(() => api.pause("1hour"))}>
              Pause 1 hour
            </button>
          </>
        )}
      </div>
    </section>
  );
}
