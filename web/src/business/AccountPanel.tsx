import { useEffect, useRef, useState } from "react";
import { refusalText, type Api } from "../api";
import type { LiveStatus, SessionInfo } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { SignInSteps } from "../ui/SignIn";
import { Switch } from "../ui/Switch";
import { useCommand } from "../ui/useCommand";
import { leftOutLine } from "./leftOutLine";
import { liveLine } from "./liveLine";

const LIVE_EVERY_MS = 5_000;

/** The Business tab's account part: the business time goes to, and what it sees live. */
export function AccountPanel({ api, onAccountChange }: { api: Api; onAccountChange: () => void }) {
  const [account, setAccount] = useState<SessionInfo | null | undefined>(undefined);
  const [live, setLive] = useState<LiveStatus | null>(null);
  const [leftOut, setLeftOut] = useState<string[]>([]);
  const { busy, error, setError, run } = useCommand();
  // Bumped by every switch of sharing: a poll that left before the switch
  // carries the old state and must not undo what the user just chose.
  const liveEpoch = useRef(0);

  useEffect(() => {
    let current = true;
    api.accountInfo().then(
      (info) => current && setAccount(info ?? null),
      (reason) => {
        if (!current) return;
        setAccount(null);
        setError(refusalText(reason));
      },
    );
    return () => {
      current = false;
    };
  }, [api, setError]);

  // Asked again for each business: the answer follows a fresh refresh of
  // its client list, so a clash mended since is gone.
  const orgId = account?.orgId;
  useEffect(() => {
    setLeftOut([]);
    if (!orgId) return;
    let current = true;
    api.clientsLeftOut().then(
      (names) => current && setLeftOut(names ?? []),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [api, orgId]);

  useEffect(() => {
    if (!account) return;
    let current = true;
    const poll = () => {
      const epoch = liveEpoch.current;
      api.liveShared().then(
        (status) => current && epoch === liveEpoch.current && setLive(status),
        () => undefined,
      );
    };
    poll();
    const timer = setInterval(poll, LIVE_EVERY_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [api, account]);

  const changed = (next: SessionInfo | null) => {
    setAccount(next);
    onAccountChange();
  };

  if (account === undefined)
    return (
      <section className="card" aria-label="Business">
        <p className="muted">Loading</p>
      </section>
    );

  if (account === null)
    return (
      <section className="card account-panel" aria-label="Business">
        <h2>Sign in to your business</h2>
        <p className="muted">Tidemark needs you signed in. Nothing is noted until you are.</p>
        <SignInSteps api={api} onSignedIn={changed} />
        <ErrorLine text={error} />
      </section>
    );

  const business = account.orgName ?? "your business";
  const leftOutText = leftOutLine(leftOut);
  return (
    <section className="card account-panel" aria-label="Business">
      <h2>Your business</h2>
      <p>
        Connected to <b>{business}</b> as {account.email}.
      </p>
      {leftOutText && (
        <p className="warn" role="status">
          {leftOutText}
        </p>
      )}
      {account.orgs.length > 1 && (
        <label className="field">
          Business
          <select
            aria-label="Business"
            value={account.orgId}
            disabled={busy}
            onChange={async (e) => {
              const chosen = await run(() => api.chooseBusiness(e.target.value));
              if (chosen.ok) changed(chosen.value);
            }}
          >
            {account.orgs.map((o) => (
              <option key={o.id} value={o.id}>
                {o.name}
              </option>
            ))}
          </select>
        </label>
      )}
      <p className="muted">
        Only the time you confirm is sent to {business}: how many minutes for which client. Never the programs, windows or files.
      </p>
      {live && (
        <div className="live-part" role="group" aria-label="What your business can see">
          <h3>What {business} can see right now</h3>
          <p role="status">{liveLine(live)}</p>
          <Switch
            checked={live.on}
            disabled={busy}
            onChange={async (on) => {
              liveEpoch.current++;
              const next = await run(() => api.setLiveSharing(on));
              if (next.ok) setLive(next.value);
            }}
          >
            Let my business see which client I am on
          </Switch>
          <p className="muted small">
            Only the client's name and the time you started on it. Never the programs, window titles or files. Pausing Tidemark shows you as paused.
          </p>
        </div>
      )}
      <ErrorLine text={error} />
      <div className="row">
        <button
          className="btn"
          disabled={busy}
          onClick={async () => {
            if ((await run(() => api.signOut())).ok) changed(null);
          }}
        >
          Sign out
        </button>
      </div>
    </section>
  );
}
