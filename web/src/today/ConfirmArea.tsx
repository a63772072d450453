import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { formatClock, formatDuration } from "../format";
import type { ProgramMap, RuleProposal, SendStatus, TimeRange } from "../types";
import { becauseText, proposalText, steadyOrder } from "./dayLogic";
import { useHeldHere } from "./heldHere";

/** The window's bottom that the confirm bar takes: questions only under it are not in view. */
const BAR_ROOM = 160;

export interface Overridden {
  ruleId: number;
  ruleReason: string;
  suggested: string;
  clientId: number;
  client: string;
}

export interface Proposals {
  clientId: number;
  clientName: string;
  day: number;
  /** The time just given to the client, which the proposals come from. */
  ranges: TimeRange[];
  list: RuleProposal[];
}

export interface Undo {
  day: number;
  ranges: TimeRange[];
}

/**
 * The questions that follow an assignment: the rule the user overrode and the
 * rules offered from it. They sit in the page's flow under the tiles, so that
 * however many there are they never cover the day; `onSeen` says whether any
 * of them is in view, for the confirm bar's pointer.
 */
export function RulePrompts(props: {
  overridden: Overridden | null;
  proposals: Proposals | null;
  names: ProgramMap;
  onUseInstead: (o: Overridden) => void;
  onForget: (o: Overridden) => void;
  onLeave: () => void;
  onAccept: (p: RuleProposal) => void;
  onDecline: (p: RuleProposal) => void;
  onSeen: (seen: boolean) => void;
  box: React.RefObject<HTMLDivElement | null>;
}) {
  const { overridden, proposals, onSeen, box } = props;
  const shown = overridden !== null || proposals !== null;
  // While the pointer or the keyboard is on the questions, a new list keeps
  // the places of the proposals already drawn.
  const held = useHeldHere(box);
  const drawn = useRef<string[]>([]);
  const keyOf = (p: RuleProposal) => `${proposals?.clientId}:${p.kind}:${p.pattern}`;
  const list = proposals ? (held ? steadyOrder(drawn.current, proposals.list, keyOf) : proposals.list) : [];
  drawn.current = list.map(keyOf);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    // Measured before the questions are first drawn, so that the bar's
    // pointer to them is right in that frame; the observer's first answer
    // comes a frame later.
    const { top, bottom } = el.getBoundingClientRect();
    onSeen(bottom > 0 && top < innerHeight - BAR_ROOM);
    const watch = new IntersectionObserver((entries) => onSeen(entries.some((e) => e.isIntersecting)), { rootMargin: `0px 0px -${BAR_ROOM}px 0px` });
    watch.observe(el);
    return () => watch.disconnect();
  }, [shown, box, onSeen]);
  if (!shown) return null;
  return (
    <div className="rule-prompts" ref={box}>
      {overridden && (
        <div className="prompt" role="group" aria-label="A rule you overrode">
          <p>
            Tidemark suggested {overridden.suggested} because {becauseText(overridden.ruleReason, overridden.ruleId)}. Change that rule?
          </p>
          <div className="row">
            <button className="btn" onClick={() => props.onUseInstead(overridden)}>
              Use {overridden.client} instead
            </button>
            <button className="btn" onClick={() => props.onForget(overridden)}>
              Forget the rule
            </button>
            <button className="btn ghost" onClick={props.onLeave}>
              Leave it
            </button>
          </div>
        </div>
      )}
      {proposals && (
        <div className="prompt" role="group" aria-label="Suggested rules">
          {list.map((p) => (
            <div key={keyOf(p)} className="proposal">
              <span>{proposalText(p, proposals.clientName, props.names, formatDuration(p.matchingSecs))}</span>
              <span className="proposal-buttons">
                <button className="btn small-btn accent" onClick={() => props.onAccept(p)}>
                  Yes, always
                </button>
                <button className="btn small-btn" onClick={() => props.onDecline(p)}>
                  No
                </button>
              </span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

/**
 * The part that stays at the bottom of the window: one line (the undo row,
 * or a pointer to questions out of view) and the confirm button. It is kept
 * to that size so the tiles being worked on stay in sight above it.
 */
export function ConfirmBar(props: {
  undo: Undo | null;
  onRestore: (u: Undo) => void;
  onViewBin: () => void;
  onDismissUndo: () => void;
  questions: number;
  onShowQuestions: () => void;
  confirmedDay: boolean;
  assignedSecs: number;
  unassignedSecs: number;
  sendState: SendStatus | null;
  onConfirm: () => void;
}) {
  const { undo, sendState, confirmedDay } = props;
  const sendBusiness = sendState?.business ?? "your business";
  let line: ReactNode = null;
  if (undo) {
    line = (
      <div className="bin-toast" role="status">
        <span className="cut">{undo.ranges.length === 1 ? "Session moved" : `${undo.ranges.length} sessions moved`} to the Recycle bin.</span>
        <button className="btn small-btn" onClick={() => props.onRestore(undo)}>
          Restore
        </button>
        <button className="btn small-btn" onClick={props.onViewBin}>
          View bin
        </button>
        <button className="btn ghost small-btn" aria-label="Dismiss" onClick={props.onDismissUndo}>
          ×
        </button>
      </div>
    );
  } else if (props.questions > 0) {
    line = (
      <div className="bin-toast questions-pointer">
        <span className="cut">{props.questions === 1 ? "A question about your rules waits" : `${props.questions} questions about your rules wait`} under the tiles.</span>
        <button className="btn small-btn" onClick={props.onShowQuestions}>
          Show
        </button>
      </div>
    );
  }
  return (
    <div className="confirm-bar">
      <div className="confirm-area">
        {line}
        <button className="btn primary confirm-button" disabled={props.assignedSecs === 0 || confirmedDay} onClick={props.onConfirm}>
          <span>{confirmedDay ? "Day confirmed" : "Confirm day"}</span>
          {props.unassignedSecs > 0 && !confirmedDay && <span className="small">{formatDuration(props.unassignedSecs)} will stay unassigned.</span>}
          {confirmedDay && sendState?.status === "sent" && sendState.sentAt !== null && (
            <span className="small">
              Sent to {sendBusiness} at {formatClock(sendState.sentAt)}
            </span>
          )}
          {confirmedDay && sendState?.status === "waiting" && <span className="small">Updating {sendBusiness}…</span>}
        </button>
      </div>
    </div>
  );
}

/** Whether the questions are in view, and a way to bring them there. */
export function useQuestionsInView() {
  const box = useRef<HTMLDivElement | null>(null);
  const [seen, setSeen] = useState(false);
  const show = () => box.current?.scrollIntoView({ block: "nearest", behavior: matchMedia("(prefers-reduced-motion: reduce)").matches ? "auto" : "smooth" });
  return { box, seen, setSeen, show };
}
