// The one doorway from the page to the program. The program's window places
// `window.tidemark` on the page; `invoke` runs one named command with one
// object of named arguments and resolves with the parsed JSON reply, or
// rejects with the command's refusal: one finished sentence for the user.

export interface TidemarkBridge {
  invoke(name: string, args: object): Promise<any>;
}

declare global {
  interface Window {
    tidemark?: TidemarkBridge;
  }
}

// The window connects its side of the bridge while the page starts, so the
// first calls may come before the global is there; they wait for it a little.
const BRIDGE_WAIT_MS = 3000;
const BRIDGE_POLL_MS = 50;

export const NO_BRIDGE = "Tidemark could not reach the program behind this window.";

function waitForBridge(): Promise<TidemarkBridge> {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const look = () => {
      const bridge = window.tidemark;
      if (bridge) resolve(bridge);
      else if (Date.now() - started >= BRIDGE_WAIT_MS) reject(NO_BRIDGE);
      else setTimeout(look, BRIDGE_POLL_MS);
    };
    look();
  });
}

export async function bridgeInvoke(name: string, args: object): Promise<any> {
  const bridge = window.tidemark ?? (await waitForBridge());
  return bridge.invoke(name, args);
}
