import { memo, useReducer, useRef } from "react";
import { createPortal } from "react-dom";
import type { Api } from "../api";
import { todayStart } from "../format";
import { ErrorLine } from "../ui/ErrorLine";
import { SearchIcon } from "../ui/Icons";
import { SendStateLine } from "./Confirm";
import { ConfirmBar, RulePrompts, useQuestionsInView } from "./ConfirmArea";
import { DayDialogs } from "./DayDialogs";
import { DayHead } from "./DayHead";
import { DaySide } from "./DaySide";
import { DayToolbar } from "./DayToolbar";
import { isDayConfirmed, isOpen, kindsOfWork, meetingsToOffer } from "./dayLogic";
import { useFirstTileInSight } from "./firstSight";
import { useAway, useDayData, useTabSignal, type TabListen } from "./dayData";
import { useDayEdits } from "./dayEdits";
import { useDayKeys } from "./dayKeys";
import { useClientCreation, useClientDock } from "./clientsPanel";
import { QuickPickByApp } from "./QuickPick";
import { useSelection, useSingleRange } from "./selection";
import { useSendState } from "./sendState";
import { isShown, useSideColumn } from "./sideRoom";
import { TileArea, useStableActions } from "./TileArea";
import { TimeToAddStrip } from "./TimeToAdd";
import { visitReducer, visitStart, type DayModal } from "./visit";

export interface DayScreenProps {
  api: Api;
  startDay: number | null;
  /** Listens for the screen being shown again after another tab; gives back the stop. */
  onReturn?: TabListen;
  /** Listens for the screen being left for another tab, while it is kept hidden. */
  onLeave?: TabListen;
  /** Takes the time noted today from each view of today the screen is given. */
  onNotedToday?: (secs: number) => void;
  /** The place in the window's header where the screen's search button goes. */
  searchSlot?: HTMLElement | null;
}

/**
 * The Today tab: one local day of noted time, put on the business's clients.
 * Kept while another tab is shown; on its return the ticks go and it reads
 * everything again, drawing only what changed meanwhile.
 */
export const DayScreen = memo(function DayScreen({ api, startDay, onReturn, onLeave, onNotedToday, searchSlot }: DayScreenProps) {
  const [visit, dispatch] = useReducer(visitReducer, startDay ?? todayStart(), visitStart);
  const { day, open } = visit;
  const setDay = (next: number) => dispatch({ type: "day", day: next });
  const away = useAway(onLeave, onReturn);
  const sel = useSelection(day, onReturn);
  const { selection, selected, setSelection } = sel;
  const data = useDayData(api, day, sel.idle, away, onReturn, onNotedToday);
  const { view } = data.view;
  const clients = data.clients.list;
  const { icons, names } = data.programs;
  const blocks = view?.blocks ?? [];
  const single = selection.length === 1 ? blocks.find((b) => b.start === selection[0]) : undefined;
  const range = useSingleRange(single);
  const openModal = (modal: DayModal) => dispatch({ type: "modal", modal });
  const closeDrawer = () => dispatch({ type: "drawer", block: null });
  const closeConfirm = () => dispatch({ type: "closeConfirm" });
  const send = useSendState(api, day, view, { ...data.actions, setView: data.view.setView, closeConfirm }, away);
  const findBox = useRef<HTMLInputElement>(null);
  const screen = useRef<HTMLElement>(null);
  useFirstTileInSight(screen, onReturn, onLeave);
  const questions = useQuestionsInView();
  // While the pointer or the keyboard is on the side column, its rows stay
  // where they are drawn: the clients keep their order, and the assign
  // panel's room stays when the selection goes. Both follow once it leaves.
  const side = useSideColumn(onReturn);
  const dock = useClientDock(clients, blocks, side.held, visit, dispatch);
  const edits = useDayEdits(api, day, data, { selection, setSelection, single, ...range }, dock.reset);
  const creation = useClientCreation(api, visit.create, dispatch, (made) => {
    data.clients.set((list) => (list.some((c) => c.id === made.id) ? list : [...list, made]));
    dock.clearFind();
    if (selection.length > 0) edits.assign(made, null, selection, false);
  });
  const tileActions = useStableActions({
    toggle: (b) => sel.toggle(b.start),
    remove: (b) => edits.deleteBlocks([b]),
    unassign: (b) => edits.clearEach([b], true),
    details: (b) => dispatch({ type: "drawer", block: b }),
    why: (b, client) => openModal({ kind: "why", reason: b.suggestedBecause ?? "", client, ruleId: b.suggestedRuleId }),
    dragStart: (b, e) => sel.startDrag(b)(e),
    dragEnd: () => sel.endDrag(),
  });

  const today = todayStart();
  const business = data.account?.orgName ?? null;
  const trimmed = dock.find.trim();
  const lists = dock.lists;

  const findEnter = () => {
    if (trimmed !== "" && lists.billable.length === 0 && lists.nonBillable.length === 0) {
      creation.openCreate(trimmed);
      findBox.current?.blur();
      return;
    }
    const top = lists.billable[0] ?? lists.nonBillable[0];
    if (selection.length > 0 && top) edits.handTo(top);
  };

  // Leaving the tab ends the visit: the screen comes back on its start day
  // (today's date then, unless the Week opened it) with nothing open and no
  // question of the last visit asked.
  useTabSignal(onLeave, () => {
    dispatch({ type: "left", first: startDay ?? todayStart() });
    if (edits.holds) edits.forget();
  });

  useDayKeys({
    shown: () => isShown(screen.current),
    findBox,
    openSearch: () => openModal({ kind: "search" }),
    closeDrawer,
    reset: () => {
      closeDrawer();
      setSelection([]);
      dock.clearFind();
      edits.clearJob();
    },
    enterAction: () => {
      if (trimmed !== "" && !lists.target) {
        creation.openCreate(trimmed);
        return true;
      }
      if (trimmed === "" || !lists.target || selection.length === 0) return false;
      edits.handTo(lists.target);
      return true;
    },
    selectOpen: () => setSelection(blocks.filter(isOpen).map((b) => b.start)),
  });

  if (!view) {
    const error = data.actions.error;
    return (
      <section className="day-screen" ref={screen}>
        {(error || data.view.late) && (
          <p className={error ? "error-line" : "muted"} role={error ? "alert" : undefined}>
            {error ?? "Loading"}
          </p>
        )}
      </section>
    );
  }

  const now = Math.floor(Date.now() / 1000);
  const calendar = data.calendar.summary;
  const offered = calendar?.connected && !calendar.expired ? meetingsToOffer(data.calendar.meetings, blocks, now) : [];
  const openBin = () => {
    data.bin.read();
    openModal({ kind: "bin" });
  };

  return (
    <section className="day-screen" ref={screen}>
      <DayHead day={day} today={today} view={view} onDay={setDay} />
      <ErrorLine text={data.actions.error} />
      <div className="day-work">
        <div className="day-main">
          <DayToolbar
            suggestedWaiting={blocks.filter((b) => b.clientId === null && b.suggestedClientId !== null).length}
            onApplyRules={() => edits.applyRules(null)}
            binCount={data.bin.entries.length}
            onOpenBin={openBin}
            hideAssigned={visit.hideAssigned}
            onHideAssigned={(hide) => dispatch({ type: "hideAssigned", hide })}
            hint={blocks.length > 0}
          />
          <TimeToAddStrip
            day={day}
            today={today}
            now={now}
            calendar={calendar}
            calendarNote={data.calendar.note}
            meetings={offered}
            pending={day === today ? data.calendar.pending : null}
            away={view.away}
            onAdd={(request) => {
              dispatch({ type: "added", note: null });
              openModal({ kind: "add", request });
            }}
            onDismissReturn={() => api.dismissReturn().then(() => data.calendar.setPending(null), () => undefined)}
          />
          {visit.addedNote && (
            <p className="small" role="status">
              {visit.addedNote}
            </p>
          )}
          <QuickPickByApp key={visit.round} blocks={blocks} names={names} icons={icons} selected={selected} onPick={sel.pickGroup} />
          {data.account && !clients.some((c) => c.nonBillable === null) && <p className="muted">{business} has no clients yet. The owner adds them in Marrowfen.</p>}
          <TileArea blocks={blocks} hideAssigned={visit.hideAssigned} selected={selected} bands={sel.bands} clients={clients} icons={icons} names={names} actions={tileActions} />
          <RulePrompts
            box={questions.box}
            overridden={edits.overridden}
            proposals={edits.proposals}
            names={names}
            onSeen={questions.setSeen}
            onUseInstead={edits.moveRule}
            onForget={edits.forgetRule}
            onLeave={edits.leaveOverridden}
            onAccept={edits.acceptProposal}
            onDecline={edits.dropProposal}
          />
          <ConfirmBar
            undo={edits.undo}
            onRestore={edits.restore}
            onViewBin={() => {
              edits.dropUndo();
              openBin();
            }}
            onDismissUndo={edits.dropUndo}
            questions={questions.seen ? 0 : (edits.overridden ? 1 : 0) + (edits.proposals?.list.length ?? 0)}
            onShowQuestions={questions.show}
            confirmedDay={isDayConfirmed(view.assignedSecs, view.confirmedSecs)}
            assignedSecs={view.assignedSecs}
            unassignedSecs={view.unassignedSecs}
            sendState={send.sendState}
            onConfirm={() => send.askConfirm() && openModal({ kind: "confirm" })}
          />
          <SendStateLine state={send.sendState} onRetry={send.retry} />
        </div>
        <DaySide
          blocks={blocks}
          sel={sel}
          single={single}
          range={range}
          edits={edits}
          side={side}
          dock={dock}
          creation={creation}
          findBox={findBox}
          onFindEnter={findEnter}
          business={business}
        />
      </div>
      {searchSlot &&
        createPortal(
          <button className="btn search-button" aria-label="Search" onClick={() => openModal({ kind: "search" })}>
            <SearchIcon /> Search past days <kbd>Ctrl K</kbd>
          </button>,
          searchSlot,
        )}
      <DayDialogs
        open={open}
        onClose={(what) => dispatch(what === "drawer" ? { type: "drawer", block: null } : { type: "modal", modal: null })}
        api={api}
        day={day}
        data={data}
        send={send}
        business={business}
        kinds={kindsOfWork(blocks)}
        onOpenDay={setDay}
        onAdded={(note) => dispatch({ type: "added", note })}
      />
    </section>
  );
});
