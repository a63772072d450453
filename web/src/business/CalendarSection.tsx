import { useCallback, useEffect, useState, type ReactNode } from "react";
import { refusalText, type Api } from "../api";
import type { CalendarStatus } from "../types";
import { ErrorLine } from "../ui/ErrorLine";

interface Provider {
  name: string;
  status: (api: Api) => Promise<CalendarStatus>;
  connect: (api: Api) => Promise<CalendarStatus>;
  disconnect: (api: Api) => Promise<CalendarStatus>;
  owner: string;
  /** Where the user removes the permission itself. */
  place: ReactNode;
}

const outside = (href: string, text: string) => (
  <a href={href} target="_blank" rel="noopener noreferrer">
    {text}
  </a>
);

const PROVIDERS: Provider[] = [
  {
    name: "Outlook",
    status: (api) => api.calendarStatus(),
    connect: (api) => api.calendarConnect(),
    disconnect: (api) => api.calendarDisconnect(),
    owner: "Microsoft",
    place: (
      <>
        {outside("https://myapps.microsoft.com", "the account page for apps")}, for work or school accounts, or{" "}
        {outside("https://account.live.com/consent/Manage", "the consent page")}, for personal accounts
      </>
    ),
  },
  {
    name: "Google",
    status: (api) => api.googleStatus(),
    connect: (api) => api.googleConnect(),
    disconnect: (api) => api.googleDisconnect(),
    owner: "Google",
    place: outside("https://myaccount.google.com/permissions", "the account's permissions page"),
  },
];

function CalendarProviderCard({ api, provider, onAvailable }: { api: Api; provider: Provider; onAvailable: (available: boolean) => void }) {
  const { name } = provider;
  const [status, setStatus] = useState<CalendarStatus | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    provider.status(api).then(
      (s) => {
        if (!current || !s) return;
        setStatus(s);
        onAvailable(s.available);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [api, provider, onAvailable]);

  if (!status || !status.available) return null;

  const connect = async () => {
    setError(null);
    setConnecting(true);
    try {
      setStatus(await provider.connect(api));
    } catch (reason) {
      const text = refusalText(reason);
      if (!text.includes("cancelled")) setError(text);
    } finally {
      setConnecting(false);
    }
  };

  const disconnect = async () => {
    setError(null);
    try {
      setStatus(await provider.disconnect(api));
    } catch (reason) {
      setError(refusalText(reason));
    }
  };

  let body;
  if (status.connected && !status.expired) {
    body = (
      <>
        <p>
          {name} calendar connected as <b>{status.email}</b>. Your meetings show on Today, ready to put against a client.
        </p>
        <div className="row">
          <button className="btn" aria-label={`Disconnect ${name}`} onClick={disconnect}>
            Disconnect
          </button>
        </div>
        <p className="small muted">
          This forgets the connection on this computer. To remove the permission from {provider.owner} too, go to {provider.place}.
        </p>
      </>
    );
  } else {
    body = (
      <>
        {status.connected && status.expired && <p role="status">Your {name} calendar needs connecting again.</p>}
        {connecting ? (
          <div className="row">
            <p role="status">Finish connecting in your browser.</p>
            <button className="btn" onClick={() => api.calendarCancel().catch(() => undefined)}>
              Cancel
            </button>
          </div>
        ) : (
          <button className="btn primary" onClick={connect}>
            {status.connected ? `Connect ${name} again` : `Connect ${name} calendar`}
          </button>
        )}
      </>
    );
  }
  return (
    <div className="calendar-card" role="group" aria-label={`${name} calendar`}>
      {body}
      <ErrorLine text={error} />
    </div>
  );
}

/** The Business tab's calendars: one card per provider, shown once any of them can be used. */
export function CalendarSection({ api }: { api: Api }) {
  const [available, setAvailable] = useState<Record<string, boolean>>({});
  const reporters = useCallback(
    (name: string) => (on: boolean) => setAvailable((old) => (old[name] === on ? old : { ...old, [name]: on })),
    [],
  );
  const [report] = useState(() => Object.fromEntries(PROVIDERS.map((p) => [p.name, reporters(p.name)])));
  const shown = Object.values(available).some(Boolean);
  return (
    <section className="card calendar-section" aria-label="Your calendar" hidden={!shown}>
      <h2>Your calendar</h2>
      <p className="muted">
        Connect your calendar and your meetings appear on Today, ready to put against a client. Tidemark can only read your calendar: the title and time of each
        meeting on the day you are looking at, never the meeting's notes or guests, and no email. What it reads stays on this computer. A meeting's title goes to
        your business only if you add that meeting to a client and leave it in the note.
      </p>
      <div className="stack">
        {PROVIDERS.map((p) => (
          <CalendarProviderCard key={p.name} api={api} provider={p} onAvailable={report[p.name]} />
        ))}
      </div>
    </section>
  );
}
