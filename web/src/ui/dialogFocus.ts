import { useEffect, useRef, type RefObject } from "react";

interface Open {
  box: RefObject<HTMLElement | null>;
  escape: (e: KeyboardEvent) => void;
}

/** The dialogs and drawers open now, the last one on top. */
const open: Open[] = [];

const FOCUSABLE = "button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex='-1'])";

// Drawn: not in a hidden part of the page (the window's engine predates checkVisibility).
const drawn = (el: HTMLElement) => el.getClientRects().length > 0;

const focusables = (box: HTMLElement) => [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(drawn);

/** The first control of `box` that takes the focus, if any. */
export const firstControl = (box: HTMLElement | null): HTMLElement | null => (box && focusables(box)[0]) ?? null;

const last = <T,>(list: T[]) => list[list.length - 1];

const top = () => last(open)?.box.current ?? null;

/**
 * Keys while a dialog is open: Escape is the top dialog's, whatever has the
 * focus; Tab goes round inside it; and a key pressed while the focus is
 * outside it (its button was removed, say) brings the focus back into it
 * and does nothing else, so no key reaches the page under it.
 */
function onKey(e: KeyboardEvent) {
  const box = top();
  if (!box) return;
  const inside = e.target instanceof Node && box.contains(e.target);
  if (e.key === "Escape") {
    e.preventDefault();
    e.stopPropagation();
    last(open).escape(e);
    return;
  }
  if (e.key === "Tab") {
    const list = focusables(box);
    const at = list.indexOf(document.activeElement as HTMLElement);
    const next = !inside || list.length === 0 ? null : e.shiftKey ? (at <= 0 ? last(list) : null) : at === list.length - 1 ? list[0] : null;
    if (!inside || next) {
      e.preventDefault();
      (next ?? list[0] ?? box).focus();
    }
    return;
  }
  if (!inside) {
    e.preventDefault();
    e.stopPropagation();
    box.focus();
  }
}

/** The focus entering the page outside the top dialog goes back into it. */
function onFocusIn(e: FocusEvent) {
  const box = top();
  if (box && e.target instanceof Node && !box.contains(e.target)) box.focus();
}

/**
 * Keeps the keyboard in a dialog or drawer (`box`, focusable with a
 * tabindex) while it is open, from when `active` turns true: `first` (or
 * the box) takes the focus; Escape runs `onEscape` when this is the top one;
 * on closing, the focus goes back where it was before, or to `returnTo`
 * when that element is gone.
 */
export function useDialogFocus(
  box: RefObject<HTMLElement | null>,
  onEscape: (e: KeyboardEvent) => void,
  { active = true, first, returnTo }: { active?: boolean; first?: () => HTMLElement | null; returnTo?: () => HTMLElement | null } = {},
) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  const ends = useRef({ first, returnTo });
  ends.current = { first, returnTo };
  useEffect(() => {
    if (!active) return;
    const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
    const entry: Open = { box, escape: (e) => escape.current(e) };
    if (open.length === 0) {
      window.addEventListener("keydown", onKey, true);
      document.addEventListener("focusin", onFocusIn, true);
    }
    open.push(entry);
    (ends.current.first?.() ?? box.current)?.focus();
    // A control that had the focus and went (the bin's last Restore) leaves
    // it on the page's body: give it to a control of this dialog again.
    const lost = new MutationObserver(() => {
      const at = box.current;
      if (!at || top() !== at || (document.activeElement !== document.body && document.activeElement !== null)) return;
      (ends.current.first?.() ?? firstControl(at) ?? at).focus();
    });
    if (box.current) lost.observe(box.current, { childList: true, subtree: true });
    return () => {
      lost.disconnect();
      open.splice(open.indexOf(entry), 1);
      if (open.length === 0) {
        window.removeEventListener("keydown", onKey, true);
        document.removeEventListener("focusin", onFocusIn, true);
      }
      const back = opener?.isConnected && drawn(opener) ? opener : ends.current.returnTo?.();
      (back ?? top())?.focus({ preventScroll: true });
    };
  }, [active, box]);
}
