import { useEffect, useState } from "react";
import { refusalText, type Api } from "../api";
import { secsToTimeInput } from "../format";
import { displayName } from "../programs";
import { readSkipConfirm, writeSkipConfirm } from "../storage";
import type { DayStatus, ProgramMap } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { Switch } from "../ui/Switch";

/** Seconds after midnight of the reminder field; an emptied field gives no number. */
export function reminderSecs(text: string): number {
  const [h, m] = text.split(":");
  return Number(h) * 3600 + Number(m) * 60;
}

/** The My data tab: the user's own choices and the deletions. */
export function MyDataScreen({ api, runStatusCommand }: { api: Api; runStatusCommand: (command: () => Promise<DayStatus>) => void }) {
  const [asking, setAsking] = useState(false);
  const [reminder, setReminder] = useState("17:00");
  const [error, setError] = useState<string | null>(null);
  const [ignored, setIgnored] = useState<string[]>([]);
  const [names, setNames] = useState<ProgramMap>({});
  const [welcomeBack, setWelcomeBack] = useState(true);
  const [confirmDialog, setConfirmDialog] = useState(() => !readSkipConfirm());

  useEffect(() => {
    let current = true;
    const keep = <T,>(read: Promise<T>, set: (value: T) => void) => read.then((v) => current && set(v), () => undefined);
    keep(api.getWelcomeBack(), setWelcomeBack);
    keep(api.ignoredPrograms(), setIgnored);
    keep(api.programNames(), setNames);
    api.getReminder().then(
      (secs) => current && setReminder(secsToTimeInput(secs)),
      (reason) => current && setError(refusalText(reason)),
    );
    return () => {
      current = false;
    };
  }, [api]);

  const refused = (reason: unknown) => setError(refusalText(reason));

  return (
    <section className="card my-data" aria-label="My data">
      <h2>Reminder</h2>
      <label className="field inline">
        Remind me to look over my day at
        <input
          type="time"
          aria-label="Reminder time"
          value={reminder}
          onChange={(e) => {
            setReminder(e.target.value);
            setError(null);
            api.setReminder(reminderSecs(e.target.value)).catch(refused);
          }}
        />
      </label>
      <ErrorLine text={error} />

      <div className="stack form-gap">
        <Switch
          checked={confirmDialog}
          onChange={(on) => {
            setConfirmDialog(on);
            writeSkipConfirm(!on);
          }}
        >
          Show me what I'm sending before I confirm my day
        </Switch>
        <Switch
          checked={welcomeBack}
          onChange={(on) => {
            setWelcomeBack(on);
            api.setWelcomeBack(on).catch(refused);
          }}
        >
          When I come back after 15 minutes or more away, offer to say what I was doing
        </Switch>
      </div>

      <h2 className="form-gap">Apps I don't want noted</h2>
      {ignored.length === 0 ? (
        <p className="muted">None. In a session's Details you can stop noting an app you only use for yourself, like a chat app.</p>
      ) : (
        <ul className="summary" aria-label="Apps not noted">
          {ignored.map((key) => {
            const name = displayName(names, key);
            return (
              <li key={key}>
                <span className="grow" title={key}>
                  {name}
                </span>
                <button
                  className="btn small-btn"
                  aria-label={`Start noting ${name} again`}
                  onClick={() => api.unignoreProgram(key).then(setIgnored, refused)}
                >
                  Start noting again
                </button>
              </li>
            );
          })}
        </ul>
      )}

      <h2 className="form-gap">My data</h2>
      <p>Everything noted stays on this computer and is deleted after 30 days.</p>
      <div className="row">
        <button className="btn" onClick={() => runStatusCommand(() => api.deleteToday())}>
          Delete today
        </button>
        {asking ? (
          <>
            <button
              className="btn danger"
              onClick={() => {
                setAsking(false);
                runStatusCommand(() => api.deleteEverything());
              }}
            >
              Yes, delete everything
            </button>
            <button className="btn" onClick={() => setAsking(false)}>
              Keep it
            </button>
          </>
        ) : (
          <button className="btn" onClick={() => setAsking(true)}>
            Delete everything
          </button>
        )}
      </div>
    </section>
  );
}
