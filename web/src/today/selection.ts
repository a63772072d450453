import { useEffect, useMemo, useState, type DragEvent } from "react";
import { toTimeInput } from "../format";
import type { Block } from "../types";
import { useTabSignal, type TabListen } from "./dayData";

/**
 * The ticked tiles (by start) and a drag of tiles to a client. Both go when
 * another day is shown and when the screen returns from another tab (the
 * tiles may have changed there). `bands` is whether the ticked tiles are
 * drawn apart from the others: set by picking a program's group, gone with
 * the selection.
 */
export function useSelection(day: number, onReturn?: TabListen) {
  const [selection, setSelection] = useState<number[]>([]);
  const [bands, setBands] = useState(false);
  const [dragSet, setDragSet] = useState<number[] | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const selected = useMemo(() => new Set(selection), [selection]);
  const clear = () => setSelection((s) => (s.length > 0 ? [] : s));

  useEffect(clear, [day]);
  useTabSignal(onReturn, () => {
    clear();
    setDragSet(null);
    setDragOver(null);
  });

  useEffect(() => {
    if (selection.length === 0) setBands(false);
  }, [selection.length]);

  const toggle = (start: number) => setSelection((s) => (s.includes(start) ? s.filter((x) => x !== start) : [...s, start]));

  const pickGroup = (starts: number[]) => {
    setBands(true);
    setSelection((s) => (starts.every((x) => s.includes(x)) ? s.filter((x) => !starts.includes(x)) : [...s, ...starts.filter((x) => !s.includes(x))]));
  };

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

  return {
    selection,
    setSelection,
    selected,
    bands: bands && selection.length > 0,
    toggle,
    pickGroup,
    dragSet,
    dragOver,
    setDragOver,
    startDrag,
    endDrag,
    /** Nothing ticked and nothing dragged: the day may be read again under the user. */
    idle: selection.length === 0 && dragSet === null,
  };
}

export type Selection = ReturnType<typeof useSelection>;

/** The from and to fields of a single ticked tile: they start at its ends whenever that tile changes. */
export function useSingleRange(single: Block | undefined) {
  const [fromText, setFromText] = useState("");
  const [toText, setToText] = useState("");
  useEffect(() => {
    if (!single) return;
    setFromText(toTimeInput(single.start));
    setToText(toTimeInput(single.end));
    // Only a change of the single selected tile resets the fields.
  }, [single?.start, single?.end]);
  return { fromText, setFromText, toText, setToText };
}
