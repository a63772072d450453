import { useEffect, useRef, useState } from "react";
import type { Api } from "../api";
import type { UpdateInfo } from "../types";
import { ErrorLine } from "./ErrorLine";
import { useCommand } from "./useCommand";

const CHECK_EVERY_MS = 14_400 * 1000;
const NOTES_SHOWN = 3;

export function UpdateBanner({ api }: { api: Api }) {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [later, setLater] = useState(false);
  const { busy, error, run } = useCommand();
  const checking = useRef(false);

  useEffect(() => {
    let alive = true;
    const check = async () => {
      if (checking.current) return;
      checking.current = true;
      try {
        const found = await api.checkUpdate();
        // The first update found stays, whatever later checks answer.
        if (alive && found) setUpdate((known) => known ?? found);
      } catch {
        // A failed check is tried again at the next occasion.
      } finally {
        checking.current = false;
      }
    };
    const onFocus = () => {
      if (document.visibilityState === "visible") check();
    };
    check();
    const timer = setInterval(check, CHECK_EVERY_MS);
    window.addEventListener("focus", onFocus);
    return () => {
      alive = false;
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }, [api]);

  if (!update || later) return null;
  const more = update.notes.length - NOTES_SHOWN;
  return (
    <div className="update-banner" role="status" aria-label="New version">
      <div className="update-text">
        <p>
          <b>A new version is out</b> <span className="muted">({update.version})</span>
        </p>
        {update.notes.length > 0 && (
          <ul>
            {update.notes.slice(0, NOTES_SHOWN).map((note, i) => (
              <li key={i}>{note}</li>
            ))}
            {more > 0 && <li className="muted">and {more} more</li>}
          </ul>
        )}
        <ErrorLine text={error} />
      </div>
      <div className="row">
        <button className="btn primary" disabled={busy} onClick={() => run(() => api.installUpdate())}>
          {busy ? "Updating…" : "Update and restart"}
        </button>
        <button className="btn" disabled={busy} onClick={() => setLater(true)}>
          Later
        </button>
      </div>
    </div>
  );
}
