import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanCode } from "./code";
import { clientColour } from "./colours";
import { uuidV4 } from "./ids";
import { badgeLetter, displayName } from "./programs";
import { readSkipConfirm, writeSkipConfirm } from "./storage";

describe("clientColour", () => {
  it.each([
    [3, false, "hsl(14 72% 52%)", "hsl(14 72% 52% / 0.16)"],
    [-3, false, "hsl(14 72% 52%)", "hsl(14 72% 52% / 0.16)"],
    [8, false, "hsl(100 72% 52%)", "hsl(100 72% 52% / 0.16)"],
    [0, false, "hsl(100 72% 52%)", "hsl(100 72% 52% / 0.16)"],
    [7, false, "hsl(292 72% 52%)", "hsl(292 72% 52% / 0.16)"],
    [3, true, "hsl(215 14% 50%)", "hsl(215 14% 50% / 0.16)"],
  ])("client %i (non-billable %s) is %s", (id, nonBillable, c, soft) => {
    expect(clientColour(id, nonBillable)).toMatchObject({ "--c": c, "--c-soft": soft });
  });

  it("leaves an element without a client neutral", () => {
    expect(clientColour(null, false)).toEqual({});
    expect(clientColour(null, true)).toEqual({});
  });
});

describe("cleanCode", () => {
  it.each([
    ["12a34b56", "123456"],
    ["1234567", "123456"],
    [" 12 3", "123"],
    ["abc", ""],
  ])("%j keeps %j", (typed, kept) => expect(cleanCode(typed)).toBe(kept));
});

describe("program names", () => {
  const names = { EXCEL: "Excel", chrome: "Chrome" };
  it.each([
    ["EXCEL", "Excel"],
    ["CHROME", "Chrome"],
    ["notepad", "notepad"],
    ["constructor", "constructor"],
  ])("%s shows as %s", (key, shown) => expect(displayName(names, key)).toBe(shown));

  it("falls back from label to key to a question mark for the badge", () => {
    expect(badgeLetter("excel", "EXCEL")).toBe("E");
    expect(badgeLetter(null, "code")).toBe("C");
    expect(badgeLetter("", "")).toBe("?");
  });
});

describe("skip-confirm storage", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("keeps the choice as \"1\" and forgets it by removing the key", () => {
    const store = new Map<string, string>();
    vi.stubGlobal("window", {
      localStorage: {
        getItem: (k: string) => store.get(k) ?? null,
        setItem: (k: string, v: string) => store.set(k, v),
        removeItem: (k: string) => store.delete(k),
      },
    });
    expect(readSkipConfirm()).toBe(false);
    writeSkipConfirm(true);
    expect(store.get("tidemark.skipConfirmDialog")).toBe("1");
    expect(readSkipConfirm()).toBe(true);
    writeSkipConfirm(false);
    expect(store.has("tidemark.skipConfirmDialog")).toBe(false);
    store.set("tidemark.skipConfirmDialog", "true");
    expect(readSkipConfirm()).toBe(false);
  });

  it("asks for the dialog when storage cannot be used", () => {
    const broken = () => {
      throw new Error("denied");
    };
    vi.stubGlobal("window", { localStorage: { getItem: broken, setItem: broken, removeItem: broken } });
    expect(() => writeSkipConfirm(true)).not.toThrow();
    expect(readSkipConfirm()).toBe(false);
  });
});

it("makes version 4 UUIDs", () => {
  const a = uuidV4();
  expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  expect(uuidV4()).not.toBe(a);
});
