import { useEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { clientColour } from "../colours";
import { formatDuration } from "../format";
import type { Block, Client } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { clientSums, type DockLists } from "./dayLogic";

export const DOCK_PAGE = 30;
const KEPT_ROWS = 5;

export interface CreatePrompt {
  name: string;
  busy: boolean;
  error: string | null;
}

export interface DockProps {
  /** The rows in the order to draw them, and the Enter target. */
  lists: DockLists;
  blocks: Block[];
  find: string;
  onFind: (text: string) => void;
  findBox: RefObject<HTMLInputElement | null>;
  pageSize: number;
  /** Grows the list by a page, once for the page size it was drawn with. */
  onMore: (drawnSize: number) => void;
  selecting: boolean;
  dragging: boolean;
  dragOver: number | null;
  onDragOver: (id: number | null) => void;
  onDrop: (client: Client) => void;
  onPick: (client: Client) => void;
  onFindEnter: () => void;
  onUnassignAll: (client: Client) => void;
  onApplyFor: (client: Client) => void;
  create: CreatePrompt | null;
  business: string | null;
  onOpenCreate: (name: string) => void;
  onCreate: () => void;
  onCancelCreate: () => void;
}

export function ClientDock(p: DockProps) {
  const { billable, nonBillable, target } = p.lists;
  const sums = clientSums(p.blocks);
  const totals = sums.noted;
  const [asking, setAsking] = useState<number | null>(null);
  const unconfirmed = (c: Client) => sums.unconfirmed.get(c.id) ?? 0;
  const waiting = (c: Client) => sums.waiting.get(c.id) ?? 0;
  const trimmed = p.find.trim();

  const row = (c: Client, chip: boolean) => {
    const open = unconfirmed(c);
    const n = waiting(c);
    const style = clientColour(c.id, c.nonBillable !== null);
    const over = p.dragOver === c.id;
    return (
      <div key={c.id} className={`${chip ? "client-chip-row" : "client-row"}${over ? " drop-target" : ""}`} style={style}>
        <button
          className="client-button"
          onClick={() => p.onPick(c)}
          onDragOver={(e) => {
            if (!p.dragging) return;
            e.preventDefault();
            if (!over) p.onDragOver(c.id);
          }}
          onDragLeave={() => over && p.onDragOver(null)}
          onDrop={(e) => {
            e.preventDefault();
            p.onDrop(c);
          }}
        >
          <span className="swatch" aria-hidden="true" />
          <span className="client-name">{c.name}</span>
          {p.selecting && target?.id === c.id ? (
            <kbd title="Press Enter to assign here">↵</kbd>
          ) : (
            !chip && <span className="muted small">{formatDuration(totals.get(c.id) ?? 0)}</span>
          )}
        </button>
        {asking === c.id ? (
          <div className="ask" role="group" aria-label={`Unassign ${c.name}?`}>
            <span className="small">
              Take {formatDuration(open)} off {c.name}?
            </span>
            <button
              className="btn small-btn danger"
              onClick={() => {
                setAsking(null);
                p.onUnassignAll(c);
              }}
            >
              Unassign
            </button>
            <button className="btn small-btn" onClick={() => setAsking(null)}>
              Cancel
            </button>
          </div>
        ) : (
          <>
            {n > 0 && (
              <button
                className="btn ghost small-btn"
                aria-label={`Apply rules for ${c.name} (${n})`}
                title={`Apply the rules for ${c.name}: ${n} ${n === 1 ? "session" : "sessions"} waiting`}
                onClick={() => p.onApplyFor(c)}
              >
                ↻ {n}
              </button>
            )}
            {open > 0 && (
              <button
                className="btn ghost small-btn"
                aria-label={`Unassign all of ${c.name}`}
                title={`Take ${c.name}'s time off again`}
                onClick={() => setAsking(c.id)}
              >
                ×
              </button>
            )}
          </>
        )}
      </div>
    );
  };

  return (
    <aside className={p.dragging ? "client-dock dragging" : "client-dock"} aria-label="Clients panel">
      <h2>Clients</h2>
      <input
        ref={p.findBox}
        className="dock-find"
        aria-label="Find a client"
        placeholder="Find a client, Enter to assign"
        value={p.find}
        onChange={(e) => p.onFind(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          p.onFindEnter();
        }}
      />
      <div
        className="dock-list"
        // However much stands above it, the list keeps room for five rows.
        style={{ "--dock-rows": Math.min(KEPT_ROWS, billable.length, p.pageSize) } as CSSProperties}
        role="group"
        aria-label="Clients"
      >
        {billable.slice(0, p.pageSize).map((c) => row(c, false))}
        {billable.length > p.pageSize && <MoreRows key={p.pageSize} onSeen={() => p.onMore(p.pageSize)} />}
      </div>
      {nonBillable.length > 0 && (
        <div className="dock-nonbillable" role="group" aria-label="Not billable">
          <h3 className="section-label">Not billable</h3>
          <div className="chips">{nonBillable.map((c) => row(c, true))}</div>
        </div>
      )}
      {trimmed !== "" && billable.length === 0 && nonBillable.length === 0 && !p.create && (
        <div className="stack">
          <p className="muted small">No client matches "{trimmed}".</p>
          <button className="btn accent" onClick={() => p.onOpenCreate(trimmed)}>
            Create "{trimmed}"
          </button>
        </div>
      )}
      {p.create && (
        <div
          className="create-prompt"
          role="group"
          aria-label="Create client"
          data-drawer=""
          onKeyDown={(e) => {
            if (e.key === "Escape") p.onCancelCreate();
          }}
        >
          <p>
            {p.business ? (
              <>
                Create <b>{p.create.name}</b> in {p.business}? It will be in Marrowfen too.
              </>
            ) : (
              <>
                Create <b>{p.create.name}</b> on this computer?
              </>
            )}
          </p>
          <ErrorLine text={p.create.error} />
          <div className="row">
            <button className="btn primary" autoFocus disabled={p.create.busy} onClick={p.onCreate}>
              {p.create.busy ? "Creating" : p.selecting ? "Create and assign" : "Create"}
            </button>
            <button className="btn" onClick={p.onCancelCreate}>
              Cancel
            </button>
          </div>
        </div>
      )}
    </aside>
  );
}

/**
 * A mark 80 px above the end of the drawn rows: once it comes into sight,
 * however the user got there (the side column scrolled, the list itself in a
 * narrow window, or the page), the next page of rows is drawn. Made anew
 * for each page size, so a mark already in sight asks again.
 */
function MoreRows({ onSeen }: { onSeen: () => void }) {
  const mark = useRef<HTMLDivElement>(null);
  const seen = useRef(onSeen);
  seen.current = onSeen;
  useEffect(() => {
    const el = mark.current;
    if (!el) return;
    const watch = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) seen.current();
    });
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return <div ref={mark} className="dock-more" aria-hidden="true" />;
}
