import { useEffect, useRef } from "react";
import { CODE_LENGTH, cleanCode } from "../code";

/** One real field drawn as six boxes; only digits get in. */
export function CodeInput(props: { value: string; disabled: boolean; onChange: (code: string) => void; onComplete: (code: string) => void }) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  return (
    <div className={props.disabled ? "code-input disabled" : "code-input"} onClick={() => field.current?.focus()}>
      <input
        ref={field}
        aria-label="Sign-in code"
        inputMode="numeric"
        autoComplete="one-time-code"
        pattern="[0-9]*"
        maxLength={CODE_LENGTH}
        value={props.value}
        disabled={props.disabled}
        onChange={(e) => {
          const code = cleanCode(e.target.value);
          props.onChange(code);
          if (code.length === CODE_LENGTH) props.onComplete(code);
        }}
      />
      <div className="code-boxes" aria-hidden="true">
        {Array.from({ length: CODE_LENGTH }, (_, i) => (
          <span key={i} className={i === props.value.length ? "code-box next" : "code-box"}>
            {props.value[i] ?? ""}
          </span>
        ))}
      </div>
    </div>
  );
}
