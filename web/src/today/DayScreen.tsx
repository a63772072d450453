import { memo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { Api } from "../api";
import { formatDuration, todayStart } from "../format";
import type { Block } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { ClientDock, DOCK_PAGE } from "./ClientDock";
import { ConfirmDayDialog, SendStateLine } from "./Confirm";
import { ConfirmBar, RulePrompts, useQuestionsInView } from "./ConfirmArea";
import { dayOf, isDayConfirmed, kindsOfWork, meetingsToOffer, isOpen, tileGroups } from "./dayLogic";
import { RecycleBinDialog } from "./RecycleBinDialog";
import { SessionTile } from "./Tile";
import { BinIcon, SearchIcon } from "../ui/Icons";
import { AddTimeDialog, SearchDialog, WhyDialog, type AddTimeRequest } from "./Dialogs";
import { SessionDrawer } from "./SessionDrawer";
import { QuickPickByApp } from "./QuickPick";
import { TimeToAddStrip } from "./TimeToAdd";
import { DayHead } from "./DayHead";
import { AssignPanel } from "./AssignPanel";
import { isShown, useSideColumn } from "./sideRoom";
import { useFirstTileInSight } from "./firstSight";
import { useDayKeys } from "./dayKeys";
import { useAway, useDayData, useTabSignal, type TabListen } from "./dayData";
import { useSelection, useSingleRange } from "./selection";
import { useSendState } from "./sendState";
import { useClientCreation, useClientDock } from "./clientsPanel";
import { useDayEdits } from "./dayEdits";

export interface DayScreenProps {
  api: Api;
  startDay: number | null;
  /** Listens for the screen being shown again after another tab; gives back the stop. */
  onReturn?: TabListen;
  /** Listens for the screen being left for another tab, while it is kept hidden. */
  onLeave?: TabListen;
  /** The place in the window's header where the screen's search button goes. */
  searchSlot?: HTMLElement | null;
}

/**
 * Beyond this many blocks a day's tiles are drawn only near the window. Up
 * to it they are drawn whole: a tile drawn on demand is drawn one frame late
 * whenever it comes into sight again, and the Today tab brought back from
 * another showed its tiles empty for a frame. A window shows far fewer.
 */
const LONG_DAY = 60;

/**
 * The Today tab: one local day of noted time, put on the business's clients.
 * Kept while another tab is shown; on its return the ticks go and it reads
 * everything again, drawing only what changed meanwhile.
 */
export const DayScreen = memo(function DayScreen({ api, startDay, onReturn, onLeave, searchSlot }: DayScreenProps) {
  const [day, setDay] = useState(startDay ?? todayStart());
  const away = useAway(onLeave, onReturn);
  const sel = useSelection(day, onReturn);
  const { selection, selected, setSelection } = sel;
  const data = useDayData(api, day, sel.idle, away, onReturn);
  const { view, clients, account, error, runGuarded, icons, names, bin, readBin, calendar, setView } = data;
  const blocks = view?.blocks ?? [];
  const single = selection.length === 1 ? blocks.find((b) => b.start === selection[0]) : undefined;
  const range = useSingleRange(single);
  const send = useSendState(api, day, view, data, away);
  const [hideAssigned, setHideAssigned] = useState(false);
  const [burstsOpen, setBurstsOpen] = useState(false);
  const [binOpen, setBinOpen] = useState(false);
  const [drawerBlock, setDrawerBlock] = useState<Block | null>(null);
  const [addRequest, setAddRequest] = useState<AddTimeRequest | null>(null);
  const [addedNote, setAddedNote] = useState<string | null>(null);
  const [why, setWhy] = useState<{ reason: string; client: string; ruleId: number | null } | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const findBox = useRef<HTMLInputElement>(null);
  const screen = useRef<HTMLElement>(null);
  useFirstTileInSight(screen);
  const questions = useQuestionsInView();
  // While the pointer or the keyboard is on the side column, its rows stay
  // where they are drawn: the clients keep their order, and the assign
  // panel's room stays when the selection goes. Both follow once it leaves.
  const side = useSideColumn(onReturn);
  const dockState = useClientDock(clients, blocks, side.held);
  const dock = dockState.lists;
  const edits = useDayEdits({
    api,
    day,
    blocks,
    clients,
    data,
    selection,
    setSelection,
    single,
    fromText: range.fromText,
    toText: range.toText,
    onAssigned: dockState.reset,
  });
  const { handTo, deleteBlocks } = edits;
  const creation = useClientCreation(api, (made) => {
    data.setClients((list) => (list.some((c) => c.id === made.id) ? list : [...list, made]));
    dockState.clearFind();
    if (selection.length > 0) edits.assign(made, null, selection, false);
  });
  const { create, openCreate } = creation;

  const today = todayStart();
  const isToday = day === today;
  const business = account?.orgName ?? null;
  const clientFind = dockState.find;

  const findEnter = () => {
    const trimmed = clientFind.trim();
    if (trimmed !== "" && dock.billable.length === 0 && dock.nonBillable.length === 0) {
      openCreate(trimmed);
      findBox.current?.blur();
      return;
    }
    const top = dock.billable[0] ?? dock.nonBillable[0];
    if (selection.length > 0 && top) handTo(top);
  };

  /** Enter outside text fields: true when it acted. */
  const enterAction = (): boolean => {
    const trimmed = clientFind.trim();
    if (trimmed !== "" && !dock.target) {
      openCreate(trimmed);
      return true;
    }
    if (trimmed === "" || !dock.target || selection.length === 0) return false;
    handTo(dock.target);
    return true;
  };

  // Leaving the tab ends what a rebuilt screen would not have: the find
  // text, the prompts and proposals, the undo row and the dialogs. Only what
  // is held is dropped, so a plain change of tab draws nothing here.
  useTabSignal(onLeave, () => {
    if (dockState.find !== "" || dockState.pageSize !== DOCK_PAGE) dockState.reset();
    if (creation.create) creation.cancelCreate();
    if (edits.holds) edits.forget();
    if (send.confirmOpen) send.cancelConfirm();
    if (drawerBlock) setDrawerBlock(null);
    if (addRequest) setAddRequest(null);
    if (why) setWhy(null);
    if (searchOpen) setSearchOpen(false);
    if (binOpen) setBinOpen(false);
  });

  useDayKeys({
    shown: () => isShown(screen.current),
    findBox,
    openSearch: () => setSearchOpen(true),
    closeDrawer: () => setDrawerBlock(null),
    reset: () => {
      setDrawerBlock(null);
      setSelection([]);
      dockState.clearFind();
      edits.clearJob();
    },
    enterAction,
    selectOpen: () => setSelection(blocks.filter(isOpen).map((b) => b.start)),
  });

  if (!view) {
    return (
      <section className="day-screen" ref={screen}>
        <p className={error ? "error-line" : "muted"} role={error ? "alert" : undefined}>
          {error ?? "Loading"}
        </p>
      </section>
    );
  }

  const suggestedWaiting = blocks.filter((b) => b.clientId === null && b.suggestedClientId !== null).length;
  const { tiles, bursts } = tileGroups(blocks, hideAssigned, selected);
  const burstSecs = bursts.reduce((s, b) => s + b.notedSecs, 0);
  const picked = blocks.filter((b) => selected.has(b.start));
  const confirmedDay = isDayConfirmed(view.assignedSecs, view.confirmedSecs);
  const noBillable = account && !clients.some((c) => c.nonBillable === null);

  const tile = (b: Block) => (
    <SessionTile
      key={b.start}
      block={b}
      clients={clients}
      icons={icons}
      names={names}
      picked={selected.has(b.start)}
      onToggle={() => sel.toggle(b.start)}
      onDelete={() => deleteBlocks([b])}
      onUnassign={() => edits.clearEach([b], true)}
      onDetails={() => setDrawerBlock(b)}
      onWhy={(client) => setWhy({ reason: b.suggestedBecause ?? "", client, ruleId: b.suggestedRuleId })}
      onDragStart={sel.startDrag(b)}
      onDragEnd={sel.endDrag}
    />
  );

  const openAdd = (request: AddTimeRequest) => {
    setAddedNote(null);
    setAddRequest(request);
  };
  const now = Math.floor(Date.now() / 1000);
  const offered = calendar?.connected && !calendar.expired ? meetingsToOffer(data.meetings, blocks, now) : [];
  const kinds = kindsOfWork(blocks);
  const dismissReturn = () => api.dismissReturn().then(() => data.setPending(null), () => undefined);

  const others = tiles.filter((b) => !selected.has(b.start));

  return (
    <section className={blocks.length > LONG_DAY ? "day-screen long-day" : "day-screen"} ref={screen}>
      <DayHead day={day} today={today} view={view} onDay={setDay} />
      <ErrorLine text={error} />
      <div className="day-work">
        <div className="day-main">
          <div className="toolbar row">
            {suggestedWaiting > 0 && (
              <button
                className="btn accent"
                onClick={() => edits.applyRules(null)}
              >
                Apply rules ({suggestedWaiting})
              </button>
            )}
            <button
              className="btn ghost"
              aria-label={`Recycle bin (${bin.length})`}
              onClick={() => {
                readBin();
                setBinOpen(true);
              }}
            >
              <BinIcon /> Recycle bin{bin.length > 0 ? ` (${bin.length})` : ""}
            </button>
            <label className="switch">
              <input type="checkbox" checked={hideAssigned} onChange={(e) => setHideAssigned(e.target.checked)} />
              <span className="track" aria-hidden="true" /> Hide assigned tiles
            </label>
            {blocks.length > 0 && (
              <span className="hint small muted">
                ☝ Drag a tile onto a client › <kbd>/</kbd> type a client › <kbd>/</kbd> leave find › <kbd>A</kbd> tick unassigned › <kbd>Enter</kbd>{" "}
                assign › <kbd>Esc</kbd> reset
              </span>
            )}
          </div>
          <TimeToAddStrip
            day={day}
            today={today}
            now={now}
            calendar={calendar}
            calendarNote={data.calendarNote}
            meetings={offered}
            pending={isToday ? data.pending : null}
            away={view.away}
            onAdd={openAdd}
            onDismissReturn={dismissReturn}
          />
          {addedNote && (
            <p className="small" role="status">
              {addedNote}
            </p>
          )}
          <QuickPickByApp blocks={blocks} names={names} icons={icons} selected={selected} onPick={sel.pickGroup} />
          {noBillable && <p className="muted">{business} has no clients yet. The owner adds them in Marrowfen.</p>}
          {blocks.length === 0 ? (
            <p className="muted">Nothing noted for this day.</p>
          ) : sel.bands ? (
            <>
              <h3 className="section-label">Selected · {tiles.filter((b) => selected.has(b.start)).length}</h3>
              <div className="tiles">{tiles.filter((b) => selected.has(b.start)).map(tile)}</div>
              {others.length > 0 && <h3 className="section-label">Everything else · {others.length}</h3>}
              <div className="tiles">{others.map(tile)}</div>
            </>
          ) : (
            <div className="tiles">{tiles.map(tile)}</div>
          )}
          {bursts.length > 0 && (
            <div className="bursts">
              <button
                className="btn ghost"
                aria-expanded={burstsOpen}
                title="Brief moments, each under a minute, with nothing around them to belong to"
                onClick={() => setBurstsOpen((o) => !o)}
              >
                {burstsOpen ? "▾" : "▸"} Short bursts ({bursts.length}) · {formatDuration(burstSecs)} in all
              </button>
              {burstsOpen && <div className="tiles">{bursts.map(tile)}</div>}
            </div>
          )}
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
              readBin();
              setBinOpen(true);
            }}
            onDismissUndo={edits.dropUndo}
            questions={questions.seen ? 0 : (edits.overridden ? 1 : 0) + (edits.proposals?.list.length ?? 0)}
            onShowQuestions={questions.show}
            confirmedDay={confirmedDay}
            assignedSecs={view.assignedSecs}
            unassignedSecs={view.unassignedSecs}
            sendState={send.sendState}
            onConfirm={send.askConfirm}
          />
          <SendStateLine
            state={send.sendState}
            onRetry={send.retry}
          />
        </div>
        <div className="day-side" ref={side.ref}>
          {selection.length === 0 && side.held && side.assignRoom > 0 && (
            <div className="assign-room" aria-hidden="true" style={{ height: side.assignRoom }} />
          )}
          {selection.length > 0 && (
            <AssignPanel
              count={selection.length}
              single={single}
              picked={picked}
              from={range.fromText}
              to={range.toText}
              onFrom={range.setFromText}
              onTo={range.setToText}
              onTakeOff={async (chosen) => {
                await edits.clearEach(chosen, false);
                setSelection([]);
              }}
              onDelete={deleteBlocks}
              jobClient={edits.jobClient}
              onJob={(client, jobId) => edits.assign(client, jobId, selection, false)}
            />
          )}
          <ClientDock
            lists={dock}
            blocks={blocks}
            find={clientFind}
            onFind={dockState.type}
            findBox={findBox}
            pageSize={dockState.pageSize}
            onMore={dockState.more}
            selecting={selection.length > 0}
            dragging={sel.dragSet !== null}
            dragOver={sel.dragOver}
            onDragOver={sel.setDragOver}
            onDrop={(client) => {
              const set = sel.dragSet;
              sel.endDrag();
              if (set) handTo(client, set);
            }}
            onPick={(client) => handTo(client)}
            onFindEnter={findEnter}
            onUnassignAll={(client) =>
              edits.clearEach(
                blocks.filter((b) => b.clientId === client.id && !b.confirmed),
                true,
              )
            }
            onApplyFor={(client) => edits.applyRules(client.id)}
            create={create}
            business={account ? business : null}
            onOpenCreate={openCreate}
            onCreate={creation.runCreate}
            onCancelCreate={creation.cancelCreate}
          />
        </div>
      </div>
      {searchSlot &&
        createPortal(
          <button className="btn search-button" aria-label="Search" onClick={() => setSearchOpen(true)}>
            <SearchIcon /> Search past days <kbd>Ctrl K</kbd>
          </button>,
          searchSlot,
        )}
      {drawerBlock && (
        <SessionDrawer
          key={drawerBlock.start}
          api={api}
          day={day}
          block={drawerBlock}
          icons={icons}
          names={names}
          business={business}
          kinds={kinds}
          onClose={() => setDrawerBlock(null)}
          onSaved={(v) => {
            setView(v);
            setDrawerBlock(null);
          }}
          onStopped={() => {
            setDrawerBlock(null);
            data.reread();
          }}
        />
      )}
      {addRequest && (
        <AddTimeDialog
          api={api}
          day={day}
          request={addRequest}
          clients={clients}
          business={business}
          kinds={kinds}
          onClose={() => setAddRequest(null)}
          onAdded={(result, clientName) => {
            setView(result.view);
            setAddRequest(null);
            setAddedNote(
              `Added ${formatDuration(result.addedSecs)}${clientName ? ` to ${clientName}` : ""}.` +
                (result.keptSecs > 0 ? ` ${formatDuration(result.keptSecs)} of it was already on a client and was left alone.` : ""),
            );
          }}
        />
      )}
      {why && (
        <WhyDialog
          reason={why.reason}
          client={why.client}
          ruleId={why.ruleId}
          onClose={() => setWhy(null)}
          onForget={(ruleId) => runGuarded(() => api.deleteRule(ruleId))}
        />
      )}
      {searchOpen && (
        <SearchDialog
          api={api}
          clients={clients}
          icons={icons}
          names={names}
          onClose={() => setSearchOpen(false)}
          onOpenDay={(t) => {
            setSearchOpen(false);
            setDay(dayOf(t));
          }}
        />
      )}
      {binOpen && (
        <RecycleBinDialog
          bin={bin}
          names={names}
          onClose={() => setBinOpen(false)}
          onRestore={async (entry) => {
            const entryDay = dayOf(entry.start);
            const reply = await runGuarded(() => api.restoreSession(entryDay, entry.start, entry.end));
            if (reply && data.shownDay.current === entryDay) setView(reply);
            readBin();
          }}
          onEmpty={async () => {
            await runGuarded(() => api.emptyRecycleBin());
            readBin();
          }}
        />
      )}
      {send.confirmOpen && (
        <ConfirmDayDialog
          view={view}
          clients={clients}
          business={business}
          toSend={send.toSend}
          busy={send.confirming}
          onCancel={send.cancelConfirm}
          onConfirm={send.confirm}
        />
      )}
    </section>
  );

});
