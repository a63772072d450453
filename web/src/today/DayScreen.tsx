import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { createPortal } from "react-dom";
import { refusalText, type Api } from "../api";
import { formatDuration, fromTimeInput, toTimeInput, todayStart } from "../format";
import { uuidV4 } from "../ids";
import { PRIVATE_PROGRAM, displayName } from "../programs";
import { readSkipConfirm, writeSkipConfirm } from "../storage";
import type { Block, CalendarStatus, Client, DayView, Meeting, PendingReturn, ProgramMap, RecycledBlock, RuleProposal, SendStatus, SessionInfo, TimeRange } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { ClientDock, DOCK_PAGE, type CreatePrompt } from "./ClientDock";
import { ConfirmDayDialog, SendStateLine } from "./Confirm";
import { ConfirmBar, RulePrompts, useQuestionsInView, type Overridden, type Proposals, type Undo } from "./ConfirmArea";
import { dayOf, isDayConfirmed, kindsOfWork, meetingsToOffer, isOpen, tileGroups, dockLists } from "./dayLogic";
import { RecycleBinDialog } from "./RecycleBinDialog";
import { SessionTile } from "./Tile";
import { BinIcon, SearchIcon } from "../ui/Icons";
import { AddTimeDialog, SearchDialog, WhyDialog, type AddTimeRequest } from "./Dialogs";
import { SessionDrawer } from "./SessionDrawer";
import { QuickPickByApp } from "./QuickPick";
import { TimeToAddStrip, type CalendarSummary } from "./TimeToAdd";
import { DayHead } from "./DayHead";
import { AssignPanel } from "./AssignPanel";
import { isShown, useSideRoom } from "./sideRoom";
import { useHeldHere } from "./heldHere";
import { useDayKeys } from "./dayKeys";

const REFRESH_MS = 15_000;
const SEND_STATE_MS = 5000;
const UNDO_MS = 8000;
const RETURN_MS = 15_000;
const MINUTE_MS = 60_000;

function summarise(list: (CalendarStatus | null)[]): CalendarSummary {
  const connected = list.filter((c): c is CalendarStatus => !!c && c.connected);
  return {
    available: list.some((c) => !!c && c.available),
    connected: connected.length > 0,
    email: connected[0]?.email ?? null,
    expired: connected.some((c) => c.expired),
  };
}

/** The held value when an answer brings the same again: it then draws nothing. */
const same =
  <T,>(next: T) =>
  <H extends T | null>(held: H): T | H =>
    JSON.stringify(held) === JSON.stringify(next) ? held : next;

export interface DayScreenProps {
  api: Api;
  startDay: number | null;
  /** Listens for the screen being shown again after another tab; gives back the stop. */
  onReturn?: (listener: () => void) => () => void;
}

/**
 * The Today tab: one local day of noted time, put on the business's clients.
 * Kept while another tab is shown; on its return the ticks go and it reads
 * everything again, drawing only what changed meanwhile.
 */
export const DayScreen = memo(function DayScreen({ api, startDay, onReturn }: DayScreenProps) {
  const [day, setDay] = useState(startDay ?? todayStart());
  const [view, setView] = useState<DayView | null>(null);
  const [clients, setClients] = useState<Client[]>([]);
  const [account, setAccount] = useState<SessionInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selection, setSelection] = useState<number[]>([]);
  const [hideAssigned, setHideAssigned] = useState(false);
  const [burstsOpen, setBurstsOpen] = useState(false);
  const [bands, setBands] = useState(false);
  const [dragSet, setDragSet] = useState<number[] | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const [clientFind, setClientFind] = useState("");
  const [pageSize, setPageSize] = useState(DOCK_PAGE);
  const [icons, setIcons] = useState<ProgramMap>({});
  const [names, setNames] = useState<ProgramMap>({});
  const [bin, setBin] = useState<RecycledBlock[]>([]);
  const [create, setCreate] = useState<CreatePrompt | null>(null);
  const createKey = useRef<string | null>(null);
  const [fromText, setFromText] = useState("");
  const [toText, setToText] = useState("");
  const [jobClient, setJobClient] = useState<Client | null>(null);
  const [proposals, setProposals] = useState<Proposals | null>(null);
  const [overridden, setOverridden] = useState<Overridden | null>(null);
  const [undo, setUndo] = useState<Undo | null>(null);
  const [sendState, setSendState] = useState<SendStatus | null>(null);
  const sendSeq = useRef(0);
  const [confirming, setConfirming] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [binOpen, setBinOpen] = useState(false);
  const [drawerBlock, setDrawerBlock] = useState<Block | null>(null);
  const [addRequest, setAddRequest] = useState<AddTimeRequest | null>(null);
  const [addedNote, setAddedNote] = useState<string | null>(null);
  const [why, setWhy] = useState<{ reason: string; client: string; ruleId: number | null } | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const [calendar, setCalendar] = useState<CalendarSummary | null>(null);
  const [meetings, setMeetings] = useState<Meeting[]>([]);
  const [calendarNote, setCalendarNote] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingReturn | null>(null);
  const [searchSlot, setSearchSlot] = useState<HTMLElement | null>(null);
  const findBox = useRef<HTMLInputElement>(null);
  const screen = useRef<HTMLElement>(null);
  const questions = useQuestionsInView();
  const [side, setSide] = useState<HTMLDivElement | null>(null);
  const sideRef = useRef<HTMLDivElement | null>(null);
  const sideBox = useCallback((el: HTMLDivElement | null) => {
    sideRef.current = el;
    setSide(el);
  }, []);
  useSideRoom(side, onReturn);
  // While the pointer or the keyboard is on the side column, its rows stay
  // where they are drawn: the clients keep their order, and the assign
  // panel's room stays when the selection goes. Both follow once it leaves.
  const sideHeld = useHeldHere(sideRef);
  const drawnDock = useRef<number[]>([]);
  const assignRoom = useRef(0);
  useLayoutEffect(() => {
    const panel = side?.querySelector<HTMLElement>(":scope > .assign-panel");
    assignRoom.current = panel ? panel.offsetHeight : sideHeld ? assignRoom.current : 0;
  });
  const shownDay = useRef(day);
  shownDay.current = day;
  // What depends on the clock (meetings that have ended, the day that is
  // today) is drawn again each minute.
  const [, setMinute] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setMinute((m) => m + 1), MINUTE_MS);
    return () => clearInterval(timer);
  }, []);

  const today = todayStart();
  const isToday = day === today;
  const blocks = view?.blocks ?? [];
  const selected = useMemo(() => new Set(selection), [selection]);
  const business = account?.orgName ?? null;

  const runGuarded = useCallback(async <T,>(command: () => Promise<T>): Promise<T | undefined> => {
    setError(null);
    try {
      return await command();
    } catch (reason) {
      setError(refusalText(reason));
      return undefined;
    }
  }, []);

  const readBin = useCallback(() => {
    api.recycleBin().then((b) => setBin(same(b)), () => undefined);
  }, [api]);

  // Loading the shown day. The view is shown as soon as it comes: the clients
  // may wait for the business server, and they come with the account, so
  // that "no clients yet" is never said before the clients are known.
  const loadDay = useCallback(
    (forDay: number) => {
      runGuarded(() => api.dayView(forDay)).then((v) => v && shownDay.current === forDay && setView(same(v)));
      runGuarded(() => Promise.all([api.clients(), api.accountInfo()])).then((both) => {
        if (!both) return;
        setClients(same(both[0]));
        setAccount(same(both[1]));
      });
    },
    [api, runGuarded],
  );

  useEffect(() => {
    setSelection([]);
    loadDay(day);
  }, [day, loadDay]);

  useEffect(readBin, [readBin]);

  useEffect(() => setSearchSlot(document.getElementById("top-search-slot")), []);

  const readPending = useCallback(() => {
    api.pendingReturn().then((p) => setPending(same(p)), () => undefined);
  }, [api]);

  useEffect(() => {
    readPending();
    const timer = setInterval(readPending, RETURN_MS);
    return () => clearInterval(timer);
  }, [readPending]);

  const readCalendar = useCallback(() => {
    const quiet = (p: Promise<CalendarStatus>) => p.catch(() => null);
    Promise.all([quiet(api.calendarStatus()), quiet(api.googleStatus())]).then((list) => setCalendar(same(summarise(list))));
  }, [api]);

  useEffect(readCalendar, [readCalendar]);

  const readMeetings = useCallback(
    (forDay: number, summary: CalendarSummary | null) => {
      if (!summary?.connected || summary.expired) {
        setMeetings(same<Meeting[]>([]));
        return;
      }
      api.calendarMeetings(forDay).then(
        (list) => {
          if (shownDay.current !== forDay) return;
          setMeetings(same(list));
          setCalendarNote(null);
        },
        (reason) => shownDay.current === forDay && setCalendarNote(refusalText(reason)),
      );
    },
    [api],
  );

  useEffect(() => readMeetings(day, calendar), [readMeetings, day, calendar]);

  // Back from another tab: the tiles may have changed there, so the ticks go
  // (before the screen is drawn) and everything is read again.
  const returned = useRef(() => {});
  returned.current = () => {
    setSelection((s) => (s.length > 0 ? [] : s));
    setDragSet(null);
    setDragOver(null);
    loadDay(day);
    readBin();
    readPending();
    readCalendar();
    readMeetings(day, calendar);
  };
  useEffect(() => onReturn?.(() => returned.current()), [onReturn]);

  const idle = selection.length === 0 && dragSet === null;
  useEffect(() => {
    if (!isToday || !idle) return;
    let alive = true;
    const timer = setInterval(() => {
      api.dayView(day).then((v) => alive && shownDay.current === v.dayStart && setView(same(v)), () => undefined);
    }, REFRESH_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [api, day, isToday, idle]);

  // Icons and names are read again whenever a view shows a program that lacks one.
  useEffect(() => {
    if (!view) return;
    const lacking = view.blocks.some((b) =>
      b.programs.some((p) => p !== PRIVATE_PROGRAM && (!Object.prototype.hasOwnProperty.call(icons, p) || displayName(names, p) === p)),
    );
    if (!lacking) return;
    // A map replaces the held one only when its number of keys differs.
    const take = (set: typeof setIcons) => (map: ProgramMap) => {
      if (map && typeof map === "object") set((held) => (Object.keys(held).length === Object.keys(map).length ? held : map));
    };
    api.programIcons().then(take(setIcons), () => undefined);
    api.programNames().then(take(setNames), () => undefined);
    // Only a new view asks; the maps themselves changing must not ask again.
  }, [api, view]);

  const readSendState = useCallback(
    (forDay: number) => {
      const n = ++sendSeq.current;
      api.sendState(forDay).then(
        (s) => n === sendSeq.current && setSendState(s),
        () => n === sendSeq.current && setSendState(null),
      );
    },
    [api],
  );

  // A send's own answer wins over any state request still under way.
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
    const timer = setInterval(() => readSendState(day), SEND_STATE_MS);
    return () => clearInterval(timer);
  }, [sendState, day, readSendState]);

  useEffect(() => {
    if (!undo) return;
    const timer = setTimeout(() => setUndo(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo]);

  useEffect(() => {
    if (selection.length === 0) setBands(false);
  }, [selection.length]);

  const single = selection.length === 1 ? blocks.find((b) => b.start === selection[0]) : undefined;
  useEffect(() => {
    if (!single) return;
    setFromText(toTimeInput(single.start));
    setToText(toTimeInput(single.end));
    // Only a change of the single selected tile resets the fields.
  }, [single?.start, single?.end]);

  const blocksOf = (starts: number[]) => blocks.filter((b) => starts.includes(b.start));

  const assign = async (client: Client, projectId: string | null, starts: number[], dropped: boolean) => {
    const chosen = blocksOf(starts);
    if (chosen.length === 0) return;
    let ranges: TimeRange[] = chosen.map((b) => ({ from: b.start, to: b.end }));
    if (!dropped && chosen.length === 1 && single && (fromText !== toTimeInput(single.start) || toText !== toTimeInput(single.end))) {
      const from = fromTimeInput(day, fromText) ?? single.start;
      const to = fromTimeInput(day, toText) ?? single.end;
      ranges = [{ from: Math.max(single.start, from), to: Math.min(single.end, to) }];
    }
    const overruled = chosen.find(
      (b) => b.clientId === null && b.suggestedClientId !== null && b.suggestedClientId !== client.id && b.suggestedRuleId !== null && b.suggestedBecause,
    );
    const reply = await runGuarded(() => api.assign(day, ranges, client.id, projectId));
    if (!reply) return;
    setView(reply);
    // With the view: the assign panel goes at once, not after a moment
    // showing the tiles' new client.
    setSelection([]);
    setJobClient(null);
    setClientFind("");
    setPageSize(DOCK_PAGE);
    setOverridden(
      overruled
        ? {
            ruleId: overruled.suggestedRuleId!,
            ruleReason: overruled.suggestedBecause!,
            suggested: clients.find((c) => c.id === overruled.suggestedClientId)?.name ?? "another client",
            clientId: client.id,
            client: client.name || "this client",
          }
        : null,
    );
    const proposed = await runGuarded(() => api.proposeRules(day, ranges, client.id));
    setProposals(proposed && proposed.length > 0 ? { clientId: client.id, clientName: client.name || "the client", day, list: proposed } : null);
  };

  const handTo = (client: Client, given?: number[]) => {
    const starts = given ?? selection;
    if (starts.length === 0) return;
    if (client.projects.length >= 2) {
      if (given) setSelection(given);
      setJobClient(client);
      return;
    }
    assign(client, null, starts, !!given);
  };

  const dock = dockLists(clients, blocks, clientFind, sideHeld ? drawnDock.current : undefined);
  drawnDock.current = dock.order;
  const openCreate = (name: string) => setCreate({ name, busy: false, error: null });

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

  const runCreate = async () => {
    if (!create || create.busy) return;
    const name = create.name.trim();
    if (name === "") return;
    createKey.current ??= uuidV4();
    const key = createKey.current;
    setCreate({ ...create, busy: true, error: null });
    try {
      const made = await api.createClient(key, name);
      createKey.current = null;
      setClients((list) => (list.some((c) => c.id === made.id) ? list : [...list, made]));
      setCreate(null);
      setClientFind("");
      if (selection.length > 0) assign(made, null, selection, false);
    } catch (reason) {
      setCreate({ name: create.name, busy: false, error: refusalText(reason) });
    }
  };

  const cancelCreate = () => {
    createKey.current = null;
    setCreate(null);
  };

  const deleteBlocks = async (chosen: Block[]) => {
    const ranges = chosen.map((b) => ({ from: b.start, to: b.end }));
    const reply = await runGuarded(() => api.deleteSessions(day, ranges));
    if (!reply) return;
    setView(reply);
    setSelection([]);
    setUndo({ day, ranges });
    readBin();
  };

  const restore = async (row: Undo) => {
    setUndo(null);
    let last: DayView | undefined;
    for (const r of row.ranges) last = (await runGuarded(() => api.restoreSession(row.day, r.from, r.to))) ?? last;
    if (last && shownDay.current === row.day) setView(last);
    readBin();
  };

  const clearEach = async (chosen: Block[], stopAtRefusal: boolean) => {
    for (const b of chosen) {
      const reply = await runGuarded(() => api.clearAssignment(day, b.start, b.end));
      if (reply) setView(reply);
      else if (stopAtRefusal) return;
    }
  };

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
      setConfirmOpen(false);
    }
  };

  useDayKeys({
    shown: () => isShown(screen.current),
    findBox,
    openSearch: () => setSearchOpen(true),
    closeDrawer: () => setDrawerBlock(null),
    reset: () => {
      setDrawerBlock(null);
      setSelection([]);
      setClientFind("");
      setJobClient(null);
    },
    enterAction,
    selectOpen: () => setSelection(blocks.filter(isOpen).map((b) => b.start)),
  });

  const toggle = (start: number) => setSelection((s) => (s.includes(start) ? s.filter((x) => x !== start) : [...s, start]));

  const startDrag = (b: Block) => (e: DragEvent) => {
    const set = selected.has(b.start) ? selection : [b.start];
    setDragSet(set);
    e.dataTransfer.setData("text/plain", set.join(","));
    e.dataTransfer.effectAllowed = "move";
  };
  const endDrag = () => {
    setDragSet(null);
    setDragOver(null);
  };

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
  const picked = blocksOf(selection);
  const confirmedDay = isDayConfirmed(view.assignedSecs, view.confirmedSecs);
  const noBillable = account && !clients.some((c) => c.nonBillable === null);

  const pickGroup = (starts: number[]) => {
    setBands(true);
    setSelection((s) => (starts.every((x) => s.includes(x)) ? s.filter((x) => !starts.includes(x)) : [...s, ...starts.filter((x) => !s.includes(x))]));
  };

  const tile = (b: Block) => (
    <SessionTile
      key={b.start}
      block={b}
      clients={clients}
      icons={icons}
      names={names}
      picked={selected.has(b.start)}
      onToggle={() => toggle(b.start)}
      onDelete={() => deleteBlocks([b])}
      onUnassign={async () => {
        const reply = await runGuarded(() => api.clearAssignment(day, b.start, b.end));
        if (reply) setView(reply);
      }}
      onDetails={() => setDrawerBlock(b)}
      onWhy={(client) => setWhy({ reason: b.suggestedBecause ?? "", client, ruleId: b.suggestedRuleId })}
      onDragStart={startDrag(b)}
      onDragEnd={endDrag}
    />
  );

  const openAdd = (request: AddTimeRequest) => {
    setAddedNote(null);
    setAddRequest(request);
  };
  const now = Math.floor(Date.now() / 1000);
  const offered = calendar?.connected && !calendar.expired ? meetingsToOffer(meetings, blocks, now) : [];
  const kinds = kindsOfWork(blocks);
  const dismissReturn = () => api.dismissReturn().then(() => setPending(null), () => undefined);

  const bandSelected = bands && selection.length > 0;
  const others = tiles.filter((b) => !selected.has(b.start));

  return (
    <section className="day-screen" ref={screen}>
      <DayHead day={day} today={today} view={view} onDay={setDay} />
      <ErrorLine text={error} />
      <div className="day-work">
        <div className="day-main">
          <div className="toolbar row">
            {suggestedWaiting > 0 && (
              <button
                className="btn accent"
                onClick={async () => {
                  const reply = await runGuarded(() => api.acceptSuggestions(day, null));
                  if (reply) setView(reply);
                }}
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
            calendarNote={calendarNote}
            meetings={offered}
            pending={isToday ? pending : null}
            away={view.away}
            onAdd={openAdd}
            onDismissReturn={dismissReturn}
          />
          {addedNote && (
            <p className="small" role="status">
              {addedNote}
            </p>
          )}
          <QuickPickByApp blocks={blocks} names={names} icons={icons} selected={selected} onPick={pickGroup} />
          {noBillable && <p className="muted">{business} has no clients yet. The owner adds them in Marrowfen.</p>}
          {blocks.length === 0 ? (
            <p className="muted">Nothing noted for this day.</p>
          ) : bandSelected ? (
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
            overridden={overridden}
            proposals={proposals && proposals.day === day ? proposals : null}
            names={names}
            onSeen={questions.setSeen}
            onUseInstead={(o) => {
              setOverridden(null);
              runGuarded(() => api.setRuleClient(o.ruleId, o.clientId));
            }}
            onForget={(o) => {
              setOverridden(null);
              runGuarded(() => api.deleteRule(o.ruleId));
            }}
            onLeave={() => setOverridden(null)}
            onAccept={async (p) => {
              if (!proposals) return;
              const reply = await runGuarded(() => api.acceptRule(proposals.day, p.kind, p.pattern, proposals.clientId));
              if (!reply) return;
              setView(reply);
              dropProposal(p);
            }}
            onDecline={dropProposal}
          />
          <ConfirmBar
            undo={undo && undo.day === day ? undo : null}
            onRestore={restore}
            onViewBin={() => {
              setUndo(null);
              readBin();
              setBinOpen(true);
            }}
            onDismissUndo={() => setUndo(null)}
            questions={questions.seen ? 0 : (overridden ? 1 : 0) + (proposals && proposals.day === day ? proposals.list.length : 0)}
            onShowQuestions={questions.show}
            confirmedDay={confirmedDay}
            assignedSecs={view.assignedSecs}
            unassignedSecs={view.unassignedSecs}
            sendState={sendState}
            onConfirm={() => (readSkipConfirm() ? confirmAndSend() : setConfirmOpen(true))}
          />
          <SendStateLine
            state={sendState}
            onRetry={async () => {
              const reply = await runGuarded(() => api.sendDay(day, true));
              if (reply) takeSendReply(reply);
            }}
          />
        </div>
        <div className="day-side" ref={sideBox}>
          {selection.length === 0 && sideHeld && assignRoom.current > 0 && (
            <div className="assign-room" aria-hidden="true" style={{ height: assignRoom.current }} />
          )}
          {selection.length > 0 && (
            <AssignPanel
              count={selection.length}
              single={single}
              picked={picked}
              from={fromText}
              to={toText}
              onFrom={setFromText}
              onTo={setToText}
              onTakeOff={async (chosen) => {
                await clearEach(chosen, false);
                setSelection([]);
              }}
              onDelete={deleteBlocks}
              jobClient={jobClient}
              onJob={(client, jobId) => assign(client, jobId, selection, false)}
            />
          )}
          <ClientDock
            lists={dock}
            blocks={blocks}
            find={clientFind}
            onFind={(text) => {
              setClientFind(text);
              setPageSize(DOCK_PAGE);
            }}
            findBox={findBox}
            pageSize={pageSize}
            onMore={(drawn) => setPageSize((n) => (n === drawn ? n + DOCK_PAGE : n))}
            selecting={selection.length > 0}
            dragging={dragSet !== null}
            dragOver={dragOver}
            onDragOver={setDragOver}
            onDrop={(client) => {
              const set = dragSet;
              endDrag();
              if (set) handTo(client, set);
            }}
            onPick={(client) => handTo(client)}
            onFindEnter={findEnter}
            onUnassignAll={(client) =>
              clearEach(
                blocks.filter((b) => b.clientId === client.id && !b.confirmed),
                true,
              )
            }
            onApplyFor={async (client) => {
              const reply = await runGuarded(() => api.acceptSuggestions(day, client.id));
              if (reply) setView(reply);
            }}
            create={create}
            business={account ? business : null}
            onOpenCreate={openCreate}
            onCreate={runCreate}
            onCancelCreate={cancelCreate}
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
            api.dayView(day).then((v) => shownDay.current === v.dayStart && setView(v), () => undefined);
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
            if (reply && shownDay.current === entryDay) setView(reply);
            readBin();
          }}
          onEmpty={async () => {
            await runGuarded(() => api.emptyRecycleBin());
            readBin();
          }}
        />
      )}
      {confirmOpen && (
        <ConfirmDayDialog
          view={view}
          clients={clients}
          business={business}
          busy={confirming}
          onCancel={() => setConfirmOpen(false)}
          onConfirm={(skip) => {
            if (skip) writeSkipConfirm(true);
            confirmAndSend();
          }}
        />
      )}
    </section>
  );

  function dropProposal(p: RuleProposal) {
    setProposals((held) => {
      if (!held) return held;
      const list = held.list.filter((x) => x !== p);
      return list.length > 0 ? { ...held, list } : null;
    });
  }
});
