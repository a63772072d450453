// A fixture shared by the Today tab's tests over the stand-in bridge: a
// signed-in status, a day of tiles and many clients.
const midnight = () => {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return d.getTime() / 1000;
};

export const STATUS = { consented: true, pausedUntil: null, running: true, notedSecsToday: 5400, needsSignIn: false };

/** A tile from `from` to `to` seconds after midnight, on client `clientId` (or none). */
export function block(from, to, clientId = null, extra = {}) {
  const day = midnight();
  return {
    start: day + from,
    end: day + to,
    notedSecs: to - from,
    clientId,
    projectId: null,
    suggestedClientId: null,
    suggestedRuleId: null,
    suggestedBecause: null,
    confirmed: false,
    programs: ["editor"],
    titles: ["notes.txt"],
    privateSecs: 0,
    note: null,
    activityType: null,
    ...extra,
  };
}

/** The day view holding `blocks`, its sums taken from them. */
export function dayOf(blocks) {
  const assigned = blocks.filter((b) => b.clientId !== null).reduce((s, b) => s + b.notedSecs, 0);
  const noted = blocks.reduce((s, b) => s + b.notedSecs, 0);
  const confirmed = blocks.filter((b) => b.confirmed).reduce((s, b) => s + b.notedSecs, 0);
  return {
    dayStart: midnight(),
    notedSecs: noted,
    assignedSecs: assigned,
    unassignedSecs: noted - assigned,
    confirmedSecs: confirmed,
    blocks,
    totals: [],
    away: [],
  };
}

/** `n` billable clients, "Client 01" to "Client n" with ids 1 to n. */
export const clients = (n) =>
  Array.from({ length: n }, (_, i) => ({
    id: i + 1,
    name: `Client ${String(i + 1).padStart(2, "0")}`,
    remote: true,
    nonBillable: null,
    projects: [],
    fallbackIsGeneral: false,
  }));

export const ACCOUNT = { email: "ann@example.com", orgId: "org-1", orgName: "Harbour & Co", orgs: [["org-1", "Harbour & Co"]] };

/** The bridge of a signed-in user on a day of `blocks` with `clientList`. */
export const bridgeFor = (blocks, clientList, more = {}) => ({
  get_status: [{ ok: STATUS }],
  day_view: [{ ok: dayOf(blocks) }],
  clients: [{ ok: clientList }],
  account_info: [{ ok: ACCOUNT }],
  ...more,
});
