import { useLayoutEffect, useRef, type ReactNode } from "react";
import { firstControl, useDialogFocus } from "./dialogFocus";

/**
 * The frame of every modal dialog: a dimmed scrim and a centred box. A press
 * on the scrim or Escape cancels; no key inside reaches the page's own keys,
 * and the keyboard stays in it until it closes (ui/dialogFocus), from its
 * first control or the one marked data-autofocus. The box opens centred and
 * its top then stays where it opened: content that grows (a job list, a
 * preview) lengthens it downwards and never moves what is under the pointer.
 */
export function ModalFrame(props: { label: string; onCancel: () => void; children: ReactNode; wide?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  // The control marked data-autofocus, else the first one: a dialog opens
  // ready for its keys, never with the focus on the box itself.
  useDialogFocus(box, props.onCancel, {
    first: () => box.current?.querySelector<HTMLElement>("[data-autofocus]") ?? firstControl(box.current),
  });
  // Before the first picture, so the box is never drawn anywhere else; on
  // the element itself, so the dialog is not rendered a second time.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el?.parentElement) return;
    const top = Math.round(el.getBoundingClientRect().top);
    el.style.marginTop = `${top}px`;
    el.style.maxHeight = `max(120px, calc(100vh - ${top + 30}px))`;
    el.parentElement.classList.add("pinned");
  }, []);
  return (
    <div
      className="scrim"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) props.onCancel();
      }}
    >
      <div
        ref={box}
        className={props.wide ? "modal wide" : "modal"}
        role="dialog"
        aria-modal="true"
        aria-label={props.label}
        data-drawer=""
        tabIndex={-1}
        onKeyDown={(e) => e.stopPropagation()}
      >
        {props.children}
      </div>
    </div>
  );
}
