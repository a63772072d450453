// The window opens cold: the page's first screen needs the program's status
// and, behind it, today's day. Asked one after the other, each waits for a
// render of the screen before it; asked together as the page starts, both
// are under way while the page's own scripts still run.

import type { Api } from "./api";

/** How long an early answer stays fresh enough to hand out. */
export const EARLY_FOR_MS = 3000;

/**
 * `api` with the status and the day view of `today` asked for at once. The
 * first call of each that comes within EARLY_FOR_MS (for the same day) is
 * given that early answer; every other call asks the program anew, so a
 * screen reached later never shows an old answer.
 */
export function askEarly(api: Api, today: number, now: () => number = Date.now): Api {
  const askedAt = now();
  const fresh = () => now() - askedAt < EARLY_FOR_MS;
  let status: ReturnType<Api["getStatus"]> | null = api.getStatus();
  let day: ReturnType<Api["dayView"]> | null = api.dayView(today);
  // A refusal is reported to whoever takes the answer, not as an unhandled one.
  status.catch(() => undefined);
  day.catch(() => undefined);

  const early: Api = Object.create(api);
  early.getStatus = () => {
    const answer = status !== null && fresh() ? status : api.getStatus();
    status = null;
    return answer;
  };
  early.dayView = (dayStart: number) => {
    if (dayStart !== today) return api.dayView(dayStart);
    const answer = day !== null && fresh() ? day : api.dayView(dayStart);
    day = null;
    return answer;
  };
  return early;
}
