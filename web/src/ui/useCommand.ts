import { useCallback, useState } from "react";
import { refusalText } from "../api";

export type Outcome<T> = { ok: true; value: T } | { ok: false };

/**
 * Runs one command at a time for a screen: clears the screen's error line,
 * marks it busy while the command is under way and shows a refusal there.
 */
export function useCommand() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = useCallback(async <T,>(command: () => Promise<T>): Promise<Outcome<T>> => {
    setError(null);
    setBusy(true);
    try {
      return { ok: true, value: await command() };
    } catch (reason) {
      setError(refusalText(reason));
      return { ok: false };
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, error, setError, run };
}
