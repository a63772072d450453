// Client colours: every element that shows a client gets `--c` and its soft
// twin `--c-soft`; the style sheet draws with them.
import type { CSSProperties } from "react";

export const clientHues = [100, 262, 330, 14, 38, 152, 345, 292];

const NON_BILLABLE = "hsl(215 14% 50%)";
const NON_BILLABLE_SOFT = "hsl(215 14% 50% / 0.16)";

export function clientColour(clientId: number | null, nonBillable: boolean): CSSProperties {
  if (clientId === null) return {};
  if (nonBillable) return { "--c": NON_BILLABLE, "--c-soft": NON_BILLABLE_SOFT } as CSSProperties;
  const hue = clientHues[Math.abs(clientId) % clientHues.length];
  return { "--c": `hsl(${hue} 72% 52%)`, "--c-soft": `hsl(${hue} 72% 52% / 0.16)` } as CSSProperties;
}
