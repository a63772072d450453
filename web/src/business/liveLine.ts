import type { LiveStatus } from "../types";

/** What the business can see of the user right now, in one sentence. */
export function liveLine(live: LiveStatus): string {
  if (!live.on) return "Nothing. Your business cannot see which client you are on.";
  if (live.state === "working" && live.clientName) return `You are shown as working on ${live.clientName}.`;
  if (live.state === "paused") return "You are shown as paused.";
  if (live.state === "idle") return "You are shown as not on a client.";
  return "Nothing has been sent yet.";
}
