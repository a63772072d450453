import { useEffect, useRef, useState } from "react";
import type { Api } from "../api";
import { uuidV4 } from "../ids";
import { useDialogFocus } from "./dialogFocus";
import { ErrorLine } from "./ErrorLine";
import { useCommand } from "./useCommand";

const MAX_FEEDBACK = 2000;

export function FeedbackPanel({ api }: { api: Api }) {
  const [open, setOpen] = useState(false);
  const [sent, setSent] = useState(false);
  const [text, setText] = useState("");
  const { busy, error, setError, run } = useCommand();
  // Kept across refusals so that a retry of the same note carries the same key.
  const key = useRef<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, () => setOpen(false), { active: open, returnTo: () => document.querySelector<HTMLElement>(".feedback-button") });

  useEffect(() => {
    if (open) field.current?.focus();
  }, [open, sent]);

  if (!open) {
    return (
      <button
        className="btn feedback-button"
        onClick={() => {
          setSent(false);
          setError(null);
          setOpen(true);
        }}
      >
        Feedback
      </button>
    );
  }

  const send = async () => {
    key.current ??= uuidV4();
    const sentKey = key.current;
    if ((await run(() => api.sendFeedback(sentKey, text))).ok) {
      key.current = null;
      setText("");
      setSent(true);
    }
  };

  return (
    <div className="feedback-panel" ref={panel} tabIndex={-1} role="dialog" aria-label="Send feedback" data-drawer="">
      <div className="feedback-head">
        <h2>Send feedback to the Marrowfen team</h2>
        <button className="btn icon ghost" aria-label="Close feedback" onClick={() => setOpen(false)}>
          ✕
        </button>
      </div>
      {sent ? (
        <div className="stack">
          <p>Thanks, that has gone to the team.</p>
          <button className="btn primary" onClick={() => setOpen(false)}>
            Done
          </button>
        </div>
      ) : (
        <div className="stack">
          <textarea
            ref={field}
            aria-label="Your feedback"
            rows={5}
            maxLength={MAX_FEEDBACK}
            placeholder="Something not working? Something you wish it did? Tell us in your own words."
            value={text}
            onChange={(e) => {
              key.current = null;
              setText(e.target.value);
            }}
          />
          <p className="muted small">Only what you type here is sent, with the app version. Nothing about your work.</p>
          <ErrorLine text={error} />
          <div className="row spread">
            <span className="muted small">
              {text.length}/{MAX_FEEDBACK}
            </span>
            <button className="btn primary" disabled={busy || text.trim() === ""} onClick={send}>
              {busy ? "Sending" : "Send"}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
