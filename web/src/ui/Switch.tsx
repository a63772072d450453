import type { ReactNode } from "react";

/** A labelled on/off switch drawn as a track with a knob. */
export function Switch(props: { checked: boolean; onChange: (on: boolean) => void; children?: ReactNode; title?: string; label?: string; disabled?: boolean }) {
  return (
    <label className="switch" title={props.title}>
      <input type="checkbox" aria-label={props.label} checked={props.checked} disabled={props.disabled} onChange={(e) => props.onChange(e.target.checked)} />
      <span className="track" aria-hidden="true" />
      {props.children}
    </label>
  );
}
