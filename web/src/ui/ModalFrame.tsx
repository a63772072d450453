import { useRef, type ReactNode } from "react";
import { useDialogFocus } from "./dialogFocus";

/**
 * The frame of every modal dialog: a dimmed scrim and a centred box. A press
 * on the scrim or Escape cancels; no key inside reaches the page's own keys,
 * and the keyboard stays in it until it closes (ui/dialogFocus).
 */
export function ModalFrame(props: { label: string; onCancel: () => void; children: ReactNode; wide?: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, props.onCancel, { first: () => box.current?.querySelector<HTMLElement>("[data-autofocus]") ?? null });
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
