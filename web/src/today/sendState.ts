import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Api } from "../api";
import { readSkipConfirm, writeSkipConfirm } from "../storage";
import type { DayView, SendPreview, SendStatus } from "../types";
import { same, type RunGuarded } from "./dayData";

const SEND_STATE_MS = 5000;

/**
 * Where the shown day's sending stands, and confirming and sending it. The
 * state is read whenever a view with confirmed time comes, and every 5 s
 * while the send waits and the screen is shown; a send's own answer wins over any reading still
 * under way.
 */
export function useSendState(
  api: Api,
  day: number,
  view: DayView | null,
  edit: { runGuarded: RunGuarded; setView: (v: DayView) => void; closeConfirm: () => void },
  away: RefObject<boolean>,
) {
  const { runGuarded, setView } = edit;
  const [sendState, setSendState] = useState<SendStatus | null>(null);
  const sendSeq = useRef(0);
  const [confirming, setConfirming] = useState(false);
  // What the opened dialog shows as sent: undefined while it is read, null
  // when nothing can be said (signed out, or the day cannot be sent).
  const [toSend, setToSend] = useState<SendPreview | null | undefined>(undefined);
  const previewSeq = useRef(0);

  const readSendState = useCallback(
    (forDay: number) => {
      const n = ++sendSeq.current;
      api.sendState(forDay).then(
        // The same state again (each assignment reads it) draws nothing.
        (s) => n === sendSeq.current && setSendState(same(s)),
        () => n === sendSeq.current && setSendState(null),
      );
    },
    [api],
  );

  const takeSendReply = (reply: SendStatus) => {
    sendSeq.current++;
    setSendState(reply);
  };

  useEffect(() => {
    if (!view || view.dayStart !== day) return;
    if (view.confirmedSecs > 0) readSendState(day);
    else {
      sendSeq.current++;
      setSendState(null);
    }
  }, [view, day, readSendState]);

  useEffect(() => {
    if (sendState?.status !== "waiting") return;
    const timer = setInterval(() => away.current || readSendState(day), SEND_STATE_MS);
    return () => clearInterval(timer);
  }, [sendState, day, readSendState]);

  const confirmAndSend = async () => {
    setConfirming(true);
    try {
      const confirmed = await runGuarded(() => api.confirmDay(day));
      if (!confirmed) return;
      setView(confirmed);
      const sent = await runGuarded(() => api.sendDay(day, false));
      if (sent) takeSendReply(sent);
    } finally {
      setConfirming(false);
      edit.closeConfirm();
    }
  };

  return {
    sendState,
    confirming,
    /** The confirm button: true when the dialog is to open, false when the user asked to skip it and the day is sent. */
    askConfirm: () => {
      if (readSkipConfirm()) {
        confirmAndSend();
        return false;
      }
      const n = ++previewSeq.current;
      setToSend(undefined);
      api.sendState(day).then(
        (s) => n === previewSeq.current && setToSend(s.toSend ?? null),
        () => n === previewSeq.current && setToSend(null),
      );
      return true;
    },
    toSend,
    /** The dialog's send; `skip` keeps the dialog away from now on. */
    confirm: (skip: boolean) => {
      if (skip) writeSkipConfirm(true);
      confirmAndSend();
    },
    retry: async () => {
      const reply = await runGuarded(() => api.sendDay(day, true));
      if (reply) takeSendReply(reply);
    },
  };
}
