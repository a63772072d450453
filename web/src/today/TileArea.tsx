import { useRef, useState } from "react";
import { formatDuration } from "../format";
import type { Block, Client, ProgramMap } from "../types";
import { tileGroups } from "./dayLogic";
import { SessionTile, type TileActions } from "./Tile";
import { useTileWindow } from "./tileWindow";

/**
 * Up to this many tiles a grid draws them all. Beyond it only those near the
 * window are in the page, the rest stood in for by their height, so a day of
 * thousands of tiles opens, scrolls and changes as fast as a short one.
 */
const DRAWN_WHOLE = 60;

export interface TileAreaProps {
  blocks: Block[];
  hideAssigned: boolean;
  selected: Set<number>;
  /** The ticked tiles are drawn apart from the others. */
  bands: boolean;
  clients: Client[];
  icons: ProgramMap;
  names: ProgramMap;
  actions: TileActions;
}

type TileOf = (b: Block) => React.ReactNode;

/** A grid of tiles, only those near the window drawn when there are many. */
function TileGrid({ tiles, tile }: { tiles: Block[]; tile: TileOf }) {
  const w = useTileWindow(tiles.length, DRAWN_WHOLE);
  const { from, to, before, after } = w.span;
  return (
    <div
      className="tiles"
      ref={w.grid}
      style={before > 0 || after > 0 ? { paddingTop: before, paddingBottom: after } : undefined}
      onFocus={(e) => w.onFocus(e.target)}
      onBlur={(e) => w.onBlur(e.relatedTarget)}
    >
      {tiles.slice(from, to).map(tile)}
    </div>
  );
}

/** The day's tiles: in one grid, or the ticked ones apart, and the short bursts behind a button. */
export function TileArea(p: TileAreaProps) {
  const [burstsOpen, setBurstsOpen] = useState(false);
  const { tiles, bursts } = tileGroups(p.blocks, p.hideAssigned, p.selected);
  const tile: TileOf = (b) => (
    <SessionTile key={b.start} block={b} clients={p.clients} icons={p.icons} names={p.names} picked={p.selected.has(b.start)} actions={p.actions} />
  );
  if (p.blocks.length === 0) return <p className="muted">Nothing noted for this day.</p>;
  const burstSecs = bursts.reduce((s, b) => s + b.notedSecs, 0);
  const picked = p.bands ? tiles.filter((b) => p.selected.has(b.start)) : [];
  const others = p.bands ? tiles.filter((b) => !p.selected.has(b.start)) : tiles;
  return (
    <>
      {p.bands ? (
        <>
          <h3 className="section-label">Selected · {picked.length}</h3>
          <TileGrid tiles={picked} tile={tile} />
          {others.length > 0 && <h3 className="section-label">Everything else · {others.length}</h3>}
          <TileGrid tiles={others} tile={tile} />
        </>
      ) : (
        <TileGrid tiles={others} tile={tile} />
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
          {burstsOpen && <TileGrid tiles={bursts} tile={tile} />}
        </div>
      )}
    </>
  );
}

/** `actions` behind one object that never changes: each call reaches the latest. */
export function useStableActions(actions: TileActions): TileActions {
  const latest = useRef(actions);
  latest.current = actions;
  const stable = useRef<TileActions | null>(null);
  stable.current ??= {
    toggle: (b) => latest.current.toggle(b),
    remove: (b) => latest.current.remove(b),
    unassign: (b) => latest.current.unassign(b),
    details: (b) => latest.current.details(b),
    why: (b, name) => latest.current.why(b, name),
    dragStart: (b, e) => latest.current.dragStart(b, e),
    dragEnd: () => latest.current.dragEnd(),
  };
  return stable.current;
}
