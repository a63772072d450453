import { BinIcon } from "../ui/Icons";

export interface DayToolbarProps {
  /** Tiles with a suggestion and no client: "Apply rules" takes them all. */
  suggestedWaiting: number;
  onApplyRules: () => void;
  binCount: number;
  onOpenBin: () => void;
  hideAssigned: boolean;
  onHideAssigned: (hide: boolean) => void;
  /** Whether the day has tiles the keys' hint is about. */
  hint: boolean;
}

/** The row above the tiles: applying rules, the recycle bin, hiding assigned tiles and the keys. */
export function DayToolbar(p: DayToolbarProps) {
  return (
    <div className="toolbar row">
      {p.suggestedWaiting > 0 && (
        <button className="btn accent" onClick={p.onApplyRules}>
          Apply rules ({p.suggestedWaiting})
        </button>
      )}
      <button className="btn ghost" aria-label={`Recycle bin (${p.binCount})`} onClick={p.onOpenBin}>
        <BinIcon /> Recycle bin{p.binCount > 0 ? ` (${p.binCount})` : ""}
      </button>
      <label className="switch">
        <input type="checkbox" checked={p.hideAssigned} onChange={(e) => p.onHideAssigned(e.target.checked)} />
        <span className="track" aria-hidden="true" /> Hide assigned tiles
      </label>
      {p.hint && (
        <span className="hint small muted">
          ☝ Drag a tile onto a client › <kbd>/</kbd> type a client › <kbd>/</kbd> leave find › <kbd>A</kbd> tick unassigned › <kbd>Enter</kbd>{" "}
          assign › <kbd>Esc</kbd> reset
        </span>
      )}
    </div>
  );
}
