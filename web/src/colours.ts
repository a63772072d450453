// Client colours: every element that shows a client gets `--c` and its soft
// twin `--c-soft`, plus shades of the same hue that text can be read on:
// `--c-ink` and `--c-ink-dark` for the client's name on its own tint in the
// light and the dark scheme, and `--c-deep` to `--c-deep-2` behind white text.
// The hues stay; only the lightness of the text shades moves, as far as each
// hue needs to stay readable.
import type { CSSProperties } from "react";

export const clientHues = [100, 262, 330, 14, 38, 152, 345, 292];

const SATURATION = 72;
const LIGHTNESS = 52;
const NON_BILLABLE_HUE = 215;
const NON_BILLABLE_SATURATION = 14;
const NON_BILLABLE_LIGHTNESS = 50;
/** The tint behind a client's name, and how many layers of it can stack (the assigned tile's and the chip's). */
export const TINT_ALPHA = 0.16;
const TINT_LAYERS = 3;
/** A little above the 4.5:1 that small text needs, for the glow behind the tinted surfaces. */
const TARGET = 5;

type Rgb = [number, number, number];

export function hslToRgb(h: number, s: number, l: number): Rgb {
  const sat = s / 100;
  const light = l / 100;
  const k = (n: number) => (n + h / 30) % 12;
  const a = sat * Math.min(light, 1 - light);
  const f = (n: number) => light - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  return [f(0) * 255, f(8) * 255, f(4) * 255];
}

function channel(c: number): number {
  const v = c / 255;
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}

export function luminance([r, g, b]: Rgb): number {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

export function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

export function over(top: Rgb, alpha: number, under: Rgb): Rgb {
  return [0, 1, 2].map((i) => top[i] * alpha + under[i] * (1 - alpha)) as Rgb;
}

const hex = (h: string): Rgb => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)) as Rgb;

/** The surfaces a client's tint lies on: glass over the page, in each scheme. */
export const SURFACES = {
  light: over([255, 255, 255], 0.72, hex("#f4f5fb")),
  dark: over(hex("#181c2c"), 0.62, hex("#0b0d16")),
};

/** The most tinted background a client's name is drawn on. */
export function tintedSurface(h: number, s: number, l: number, scheme: keyof typeof SURFACES): Rgb {
  let bg = SURFACES[scheme];
  for (let i = 0; i < TINT_LAYERS; i++) bg = over(hslToRgb(h, s, l), TINT_ALPHA, bg);
  return bg;
}

/**
 * The lightness of the hue nearest to `from` that reaches the target contrast
 * against `bg`, moving down (darker) or up (lighter) in whole steps.
 */
export function readableLightness(h: number, s: number, from: number, bg: Rgb, down: boolean): number {
  let l = from;
  while (l > 0 && l < 100 && contrast(hslToRgb(h, s, l), bg) < TARGET) l += down ? -1 : 1;
  return l;
}

function shades(h: number, s: number, l: number): CSSProperties {
  const hsl = (light: number, alpha = "") => `hsl(${h} ${s}% ${light}%${alpha})`;
  const white: Rgb = [255, 255, 255];
  const deep = readableLightness(h, s, l, white, true);
  return {
    "--c": hsl(l),
    "--c-soft": hsl(l, ` / ${TINT_ALPHA}`),
    "--c-ink": hsl(readableLightness(h, s, l, tintedSurface(h, s, l, "light"), true)),
    "--c-ink-dark": hsl(readableLightness(h, s, l, tintedSurface(h, s, l, "dark"), false)),
    "--c-deep": hsl(Math.max(0, deep - 8)),
    "--c-deep-2": hsl(deep),
  } as CSSProperties;
}

const cache = new Map<string, CSSProperties>();

export function clientColour(clientId: number | null, nonBillable: boolean): CSSProperties {
  if (clientId === null) return {};
  const key = nonBillable ? "nb" : String(Math.abs(clientId) % clientHues.length);
  let style = cache.get(key);
  if (!style) {
    style = nonBillable
      ? shades(NON_BILLABLE_HUE, NON_BILLABLE_SATURATION, NON_BILLABLE_LIGHTNESS)
      : shades(clientHues[Number(key)], SATURATION, LIGHTNESS);
    cache.set(key, style);
  }
  return style;
}
