import { memo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { Api } from "../api";
import { todayStart } from "../format";
import { ErrorLine } from "../ui/ErrorLine";
import { SearchIcon } from "../ui/Icons";
import { DOCK_PAGE } from "./ClientDock";
import { SendStateLine } from "./Confirm";
import { ConfirmBar, RulePrompts, useQuestionsInView } from "./ConfirmArea";
import { DayDialogs, NONE_OPEN, type DayDialog, type DayModal } from "./DayDialogs";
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
  const [day, setDay] = useState(startDay ?? todayStart());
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
  const [open, setOpen] = useState<DayDialog>(NONE_OPEN);
  const openModal = (modal: DayModal) => setOpen((o) => ({ ...o, modal }));
  const closeDrawer = () => setOpen((o) => (o.drawer ? { ...o, drawer: null } : o));
  const closeConfirm = () => setOpen((o) => (o.modal?.kind === "confirm" ? { ...o, modal: null } : o));
  const send = useSendState(api, day, view, { ...data.actions, setView: data.view.setView, closeConfirm }, away);
  const [hideAssigned, setHideAssigned] = useState(false);
  const [addedNote, setAddedNote] = useState<string | null>(null);
  // Built anew with each visit: the "Find an app" text goes with it.
  const [visit, setVisit] = useState(0);
  const findBox = useRef<HTMLInputElement>(null);
  const screen = useRef<HTMLElement>(null);
  useFirstTileInSight(screen, onReturn, onLeave);
  const questions = useQuestionsInView();
  // While the pointer or the keyboard is on the side column, its rows stay
  // where they are drawn: the clients keep their order, and the assign
  // panel's room stays when the selection goes. Both follow once it leaves.
  const side = useSideColumn(onReturn);
  const dock = useClientDock(clients, blocks, side.held);
  const edits = useDayEdits(api, day, data, { selection, setSelection, single, ...range }, dock.reset);
  const creation = useClientCreation(api, (made) => {
    data.clients.set((list) => (list.some((c) => c.id === made.id) ? list : [...list, made]));
    dock.clearFind();
    if (selection.length > 0) edits.assign(made, null, selection, false);
  });
  const tileActions = useStableActions({
    toggle: (b) => sel.toggle(b.start),
    remove: (b) => edits.deleteBlocks([b]),
    unassign: (b) => edits.clearEach([b], true),
    details: (b) => setOpen((o) => ({ ...o, drawer: b })),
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

  // Leaving the tab ends what a screen built anew would not have: it comes
  // back on its start day with every other state fresh. Only what is held
  // is dropped, so a plain change of tab draws nothing here.
  useTabSignal(onLeave, () => {
    const first = startDay ?? todayStart();
    if (day !== first) setDay(first);
    if (hideAssigned) setHideAssigned(false);
    if (addedNote) setAddedNote(null);
    if (open !== NONE_OPEN) setOpen(NONE_OPEN);
    if (dock.find !== "" || dock.pageSize !== DOCK_PAGE) dock.reset();
    if (creation.create) creation.cancelCreate();
    if (edits.holds) edits.forget();
    setVisit((n) => n + 1);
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
            hideAssigned={hideAssigned}
            onHideAssigned={setHideAssigned}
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
              setAddedNote(null);
              openModal({ kind: "add", request });
            }}
            onDismissReturn={() => api.dismissReturn().then(() => data.calendar.setPending(null), () => undefined)}
          />
          {addedNote && (
            <p className="small" role="status">
              {addedNote}
            </p>
          )}
          <QuickPickByApp key={visit} blocks={blocks} names={names} icons={icons} selected={selected} onPick={sel.pickGroup} />
          {data.account && !clients.some((c) => c.nonBillable === null) && <p className="muted">{business} has no clients yet. The owner adds them in Marrowfen.</p>}
          <TileArea blocks={blocks} hideAssigned={hideAssigned} selected={selected} bands={sel.bands} clients={clients} icons={icons} names={names} actions={tileActions} />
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
        onClose={(what) => setOpen((o) => ({ ...o, [what]: null }))}
        api={api}
        day={day}
        data={data}
        send={send}
        business={business}
        kinds={kindsOfWork(blocks)}
        onOpenDay={setDay}
        onAdded={setAddedNote}
      />
    </section>
  );
});
