import { afterEach, describe, expect, it, vi } from "vitest";
import { BackendApi, refusalText } from "./api";

function recordBridge() {
  const calls: [string, string][] = [];
  vi.stubGlobal("window", {
    tidemark: {
      invoke: (name: string, args: object) => {
        calls.push([name, JSON.stringify(args)]);
        return name === "get_status" ? Promise.reject("The database is locked.") : Promise.resolve(null);
      },
    },
  });
  return calls;
}

describe("BackendApi", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("sends each command's arguments under their keys, in order", async () => {
    const calls = recordBridge();
    const api = new BackendApi();
    await api.assign(100, [{ from: 1, to: 2 }], 3, null);
    await api.addMeeting(100, 1, 2, 3, "p1", "Sync", "", "Call");
    await api.setBlockNote(100, 1, 2, "n", "");
    await api.acceptSuggestions(100, null);
    await api.sendFeedback("k", "note");
    await api.pause("1hour");
    await api.rules();
    await api.calendarCancel();
    await api.ssoCancel();
    await api.checkUpdate();
    expect(calls).toEqual([
      ["assign", '{"dayStart":100,"ranges":[{"from":1,"to":2}],"clientId":3,"projectId":null}'],
      ["add_meeting", '{"dayStart":100,"from":1,"to":2,"clientId":3,"projectId":"p1","title":"Sync","note":"","activityType":"Call"}'],
      ["set_block_note", '{"dayStart":100,"from":1,"to":2,"note":"n","activityType":""}'],
      ["accept_suggestions", '{"dayStart":100,"clientId":null}'],
      ["send_feedback", '{"key":"k","note":"note"}'],
      ["pause", '{"choice":"1hour"}'],
      ["list_rules", "{}"],
      ["sso_cancel", "{}"],
      ["sso_cancel", "{}"],
      ["check_update", "{}"],
    ]);
  });

  it("passes a refusal on unchanged", async () => {
    recordBridge();
    await expect(new BackendApi().getStatus()).rejects.toBe("The database is locked.");
  });

  it("shows any refusal as text", () => {
    expect(refusalText("No.")).toBe("No.");
    expect(refusalText(new Error("Gone"))).toBe("Gone");
    expect(refusalText(42)).toBe("42");
  });
});
