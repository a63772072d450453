import { useEffect, useState, type RefObject } from "react";

const inside = (ref: RefObject<HTMLElement | null>, target: EventTarget | null) => target instanceof Node && !!ref.current?.contains(target);

/**
 * Whether the pointer is over the element or the keyboard focus is in it:
 * while it is, a list there keeps the order it was drawn in. A tile dragged
 * over it counts as the pointer (a drag sends no pointer events); the
 * pointer leaving the window does not. The focus a click leaves on a button
 * is not the keyboard's and does not count.
 */
export function useHeldHere(ref: RefObject<HTMLElement | null>): boolean {
  const [here, setHere] = useState(false);
  useEffect(() => {
    let pointer = false;
    let timer = 0;
    const update = () => {
      const active = document.activeElement;
      setHere(pointer || (inside(ref, active) && !!active?.matches(":focus-visible")));
    };
    const onOver = (e: Event) => {
      pointer = inside(ref, e.target);
      update();
    };
    const onOut = (e: PointerEvent) => {
      if (e.relatedTarget !== null) return;
      pointer = false;
      update();
    };
    // The focus has moved once both its events have run.
    const onFocus = () => {
      clearTimeout(timer);
      timer = window.setTimeout(update, 0);
    };
    document.addEventListener("pointerover", onOver);
    document.addEventListener("dragover", onOver);
    document.addEventListener("pointerout", onOut);
    document.addEventListener("focusin", onFocus);
    document.addEventListener("focusout", onFocus);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("pointerover", onOver);
      document.removeEventListener("dragover", onOver);
      document.removeEventListener("pointerout", onOut);
      document.removeEventListener("focusin", onFocus);
      document.removeEventListener("focusout", onFocus);
    };
  }, [ref]);
  return here;
}
