import { useState } from "react";
import type { Block, ProgramMap } from "../types";
import { matchesFind, quickPickGroups } from "./dayLogic";
import { ProgramIconView } from "./Tile";

/**
 * Picking tiles by program: one button per program among the open tiles,
 * narrowed by a find field whose Enter picks the first group left.
 */
export function QuickPickByApp(props: { blocks: Block[]; names: ProgramMap; icons: ProgramMap; selected: Set<number>; onPick: (starts: number[]) => void }) {
  const [find, setFind] = useState("");
  const all = quickPickGroups(props.blocks, props.names);
  if (all.length === 0) return null;
  const groups = all.filter((g) => matchesFind(g.name, find));
  return (
    <div className="quick-pick" role="group" aria-label="Quick pick by app">
      <span className="small muted">Select all with</span>
      <input
        className="pick-find"
        aria-label="Find an app"
        placeholder="Find an app"
        value={find}
        onChange={(e) => setFind(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          if (groups[0]) props.onPick(groups[0].starts);
          setFind("");
        }}
      />
      {groups.map((g) => (
        <button
          key={g.name}
          className="btn pick"
          aria-pressed={g.starts.every((s) => props.selected.has(s))}
          title={`${g.starts.length} ${g.starts.length === 1 ? "session" : "sessions"} with ${g.name}`}
          onClick={() => props.onPick(g.starts)}
        >
          <ProgramIconView program={g.program} label={g.name} icons={props.icons} small />
          {g.name} <span className="muted">{g.starts.length}</span>
        </button>
      ))}
      {groups.length === 0 && <span className="small muted">No app matches "{find.trim()}".</span>}
    </div>
  );
}
