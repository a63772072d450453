import { useCallback, useEffect, useRef, useState } from "react";
import { refusalText, type Api } from "../api";
import type { DayStatus, SessionInfo } from "../types";
import { ConsentScreen, OffCard } from "./Consent";
import { MainShell, type Tab } from "./MainShell";
import { MiniView } from "./MiniView";
import { BusinessChoice, SignInArt, SignInScreen } from "./SignIn";

const STATUS_EVERY_MS = 10_000;
/** The event the program raises on the page when the status changed outside it. */
const STATUS_CHANGED = "tidemark-status";

/**
 * The page's root: keeps the program's status, polls it, and shows the first
 * gate that applies (loading, sign-in, consent or off), else the small window
 * or the main shell.
 */
export function AppRoot({ api }: { api: Api }) {
  const [status, setStatus] = useState<DayStatus | null>(null);
  const [shellError, setShellError] = useState<string | null>(null);
  const [off, setOff] = useState(false);
  const [tab, setTab] = useState<Tab>("today");
  const [mini, setMini] = useState(false);
  const [startDay, setStartDay] = useState<number | null>(null);
  // Signed in with several businesses and none picked yet: the choice stays
  // on screen until the user picks one, though the status no longer asks
  // for a sign-in.
  const [choosing, setChoosing] = useState<SessionInfo | null>(null);

  // Counts the figures the Today screen gave for the time noted today.
  const dayFigures = useRef(0);

  const runStatusCommand = useCallback(async (command: () => Promise<DayStatus>) => {
    setShellError(null);
    const asked = dayFigures.current;
    try {
      const reply = await command();
      // A status read before the day's latest reply may still count time an
      // edit has since taken away or put back: the day's figure stays.
      setStatus(asked === dayFigures.current ? reply : (held) => ({ ...reply, notedSecsToday: held?.notedSecsToday ?? reply.notedSecsToday }));
    } catch (reason) {
      setShellError(refusalText(reason));
    }
  }, []);

  // Today's view, from an edit's reply or a read, is newer than the last
  // status: the header and the small window say what the day says.
  const onNotedToday = useCallback((secs: number) => {
    dayFigures.current++;
    setStatus((held) => (held && held.notedSecsToday !== secs ? { ...held, notedSecsToday: secs } : held));
  }, []);

  useEffect(() => {
    const poll = () => runStatusCommand(() => api.getStatus());
    poll();
    const timer = setInterval(poll, STATUS_EVERY_MS);
    // The program says when the status changed elsewhere (the tray paused).
    window.addEventListener(STATUS_CHANGED, poll);
    return () => {
      clearInterval(timer);
      window.removeEventListener(STATUS_CHANGED, poll);
    };
  }, [api, runStatusCommand]);

  if (!status) {
    return (
      <div className="gate-layout centred">
        <section className="card gate-card loading-card" aria-busy={!shellError}>
          <p>{shellError ?? "Loading"}</p>
        </section>
      </div>
    );
  }

  if (choosing || status.needsSignIn || !status.consented) {
    let card;
    const consent = !choosing && !status.needsSignIn && !off;
    const signedIn = () => runStatusCommand(() => api.getStatus());
    if (choosing)
      card = (
        <BusinessChoice
          api={api}
          session={choosing}
          onDone={() => {
            setChoosing(null);
            signedIn();
          }}
        />
      );
    else if (status.needsSignIn) card = <SignInScreen api={api} onDone={signedIn} onChoose={setChoosing} />;
    else if (off) card = <OffCard onReadAgain={() => setOff(false)} />;
    else card = <ConsentScreen onStart={() => runStatusCommand(() => api.acceptConsent())} onNotNow={() => setOff(true)} />;
    return (
      <div className="gate-layout">
        <div className={consent ? "gate-side wide" : "gate-side"}>
          {status.problem && (
            <p className="gate-problem" role="alert">
              {status.problem}
            </p>
          )}
          {card}
        </div>
        <SignInArt />
      </div>
    );
  }

  if (mini) {
    return (
      <MiniView
        api={api}
        status={status}
        runStatusCommand={runStatusCommand}
        onExpand={() => {
          setMini(false);
          api.exitMini().catch(() => undefined);
        }}
      />
    );
  }

  return (
    <MainShell
      api={api}
      status={status}
      error={shellError}
      tab={tab}
      onTab={setTab}
      runStatusCommand={runStatusCommand}
      onNotedToday={onNotedToday}
      startDay={startDay}
      onOpenDay={(day) => {
        setStartDay(day);
        setTab("today");
      }}
      onSmallWindow={async () => {
        setShellError(null);
        try {
          await api.enterMini();
          setMini(true);
        } catch (reason) {
          setShellError(refusalText(reason));
        }
      }}
    />
  );
}
