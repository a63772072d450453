import { useEffect, useRef, useState, type FormEvent } from "react";
import { refusalText, type Api } from "../api";
import type { SessionInfo, SsoInfo } from "../types";
import cafe from "../assets/cafe.webp";
import evening from "../assets/evening.webp";
import { CODE_LENGTH } from "../code";
import { CodeInput } from "./CodeInput";
import { ErrorLine } from "./ErrorLine";
import { LogoMark } from "./LogoMark";
import { useCommand } from "./useCommand";

const ART = Math.random() < 0.6 ? cafe : evening;

/** The picture beside the sign-in and consent cards: decoration only. */
export function SignInArt() {
  return (
    <div className="sign-in-art" aria-hidden="true">
      <img src={ART} alt="" draggable={false} />
    </div>
  );
}

/**
 * The sign-in card. A sign-in with several businesses is handed to `onChoose`:
 * the root holds the business choice from then on, whatever the status poll
 * says meanwhile, until one is picked.
 */
export function SignInScreen({ api, onDone, onChoose }: { api: Api; onDone: () => void; onChoose: (session: SessionInfo) => void }) {
  return (
    <section className="card gate-card" aria-labelledby="sign-in-title">
      <LogoMark size={40} />
      <h1 id="sign-in-title">Sign in to Tidemark</h1>
      <p>
        Tidemark turns your day into time for your clients and sends the time you confirm to your business. Sign in with the work email your
        business knows you by.
      </p>
      <p className="muted small">Nothing is noted until you have signed in and agreed on the next screen.</p>
      <SignInSteps
        api={api}
        onSignedIn={(info) => {
          if (info.orgs.length > 1) onChoose(info);
          else onDone();
        }}
      />
    </section>
  );
}

export function BusinessChoice({ api, session, onDone }: { api: Api; session: SessionInfo; onDone: () => void }) {
  const { busy, error, run } = useCommand();
  return (
    <section className="card gate-card step" aria-labelledby="business-title">
      <h1 id="business-title">Which business is this for?</h1>
      <p>Signed in as {session.email}. Your confirmed time goes to the business you pick. You can change it later on the Business tab.</p>
      <div className="stack">
        {session.orgs.map((org, i) => (
          <button
            key={org.id}
            // The screen opens ready for Enter, on the first business.
            autoFocus={i === 0}
            className={org.id === session.orgId ? "btn primary" : "btn"}
            disabled={busy}
            onClick={async () => {
              if ((await run(() => api.chooseBusiness(org.id))).ok) onDone();
            }}
          >
            {org.name}
          </button>
        ))}
      </div>
      <ErrorLine text={error} />
    </section>
  );
}

type Step = "email" | "choose" | "code" | "browser";
const NO_SSO: SsoInfo = { sso: false, enforce: false, label: null };

export function SignInSteps({ api, onSignedIn }: { api: Api; onSignedIn: (session: SessionInfo) => void }) {
  const [step, setStep] = useState<Step>("email");
  const [email, setEmail] = useState("");
  const [sso, setSso] = useState<SsoInfo | null>(null);
  const [code, setCode] = useState("");
  const { busy, error, setError, run } = useCommand();
  // Each browser sign-in gets its own number. Only the attempt still on
  // screen may show its refusal: a cancelled or replaced attempt's late
  // refusal must not throw the user out of a newer one.
  const attempts = useRef(0);
  const shownAttempt = useRef(0);
  const address = email.trim();

  const requestCode = async () => {
    if ((await run(() => api.sendCode(address))).ok) {
      setCode("");
      setStep("code");
    }
  };

  const discover = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !address.includes("@")) return;
    // Without an answer the address is treated as one without company sign-in.
    const found = await run(() => api.ssoDiscover(address).catch(() => NO_SSO));
    const info = found.ok ? found.value : NO_SSO;
    setSso(info);
    if (info.sso) setStep("choose");
    else await requestCode();
  };

  const browserSignIn = () => {
    const attempt = ++attempts.current;
    shownAttempt.current = attempt;
    setError(null);
    setStep("browser");
    api.ssoSignIn(address).then(
      // The program has stored the sign-in, so even a cancelled attempt's
      // success completes it.
      (session) => onSignedIn(session),
      (reason) => {
        if (shownAttempt.current !== attempt) return;
        setError(refusalText(reason));
        setStep("choose");
      },
    );
  };

  const cancelBrowser = () => {
    shownAttempt.current = 0;
    api.ssoCancel().catch(() => undefined);
    setStep("choose");
  };

  const verify = async (digits: string) => {
    const done = await run(() => api.verifyCode(address, digits));
    if (done.ok) onSignedIn(done.value);
  };

  const useDifferentEmail = () => {
    setCode("");
    setError(null);
    setSso(null);
    setStep("email");
  };

  const label = sso?.label ?? null;
  let view;
  if (step === "email") {
    view = (
      <form onSubmit={discover} className="stack">
        <label className="field">
          <span>Work email</span>
          <input type="email" autoComplete="email" autoFocus value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <button className="btn primary" type="submit" disabled={busy || !email.includes("@")}>
          Continue
        </button>
      </form>
    );
  } else if (step === "choose") {
    view = (
      <div className="stack">
        <p>
          {address} signs in through {label ?? "your company"}.
        </p>
        <button className="btn primary" disabled={busy} onClick={browserSignIn}>
          Continue with {label ?? "company sign-in"}
        </button>
        {!sso?.enforce && (
          <button className="btn" disabled={busy} onClick={requestCode}>
            Email me a code instead
          </button>
        )}
        <button className="btn link" disabled={busy} onClick={useDifferentEmail}>
          Use a different email
        </button>
      </div>
    );
  } else if (step === "browser") {
    view = <BrowserStep enforce={!!sso?.enforce} onCancel={cancelBrowser} />;
  } else {
    view = (
      <div className="stack">
        <p>
          We sent a 6-digit code to <b>{address}</b>.
        </p>
        <CodeInput value={code} disabled={busy} onChange={setCode} onComplete={verify} />
        <button className="btn primary" disabled={busy || code.length < CODE_LENGTH} onClick={() => verify(code)}>
          Sign in
        </button>
        <button className="btn link" disabled={busy} onClick={useDifferentEmail}>
          Use a different email
        </button>
      </div>
    );
  }
  return (
    <div className="sign-in-steps">
      <div key={step} className="step">
        {view}
      </div>
      <ErrorLine text={error} />
    </div>
  );
}

const SLOW_HINT_MS = 10_000;

function BrowserStep({ enforce, onCancel }: { enforce: boolean; onCancel: () => void }) {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setSlow(true), SLOW_HINT_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="stack">
      <p role="status">Finish signing in in your browser. This window carries on by itself.</p>
      <button className="btn" onClick={onCancel}>
        Cancel
      </button>
      {slow && (
        <p className="muted small">
          Nothing happening? Look for a browser tab asking you to continue or pick your account. If you were already signed in, close that tab, press
          Cancel and try again{enforce ? "" : ", or ask for an emailed code instead"}.
        </p>
      )}
    </div>
  );
}
