import { describe, expect, it } from "vitest";
import { clientColour, clientHues, contrast, hslToRgb, tintedSurface } from "./colours";

const parse = (hsl: string) => {
  const [h, s, l] = hsl.match(/[\d.]+/g)!.map(Number);
  return { h, s, l, rgb: hslToRgb(h, s, l) };
};

describe("client colours", () => {
  const cases = [...clientHues.map((hue, i) => ({ what: `hue ${hue}`, id: i, nonBillable: false })), { what: "not billable", id: 4, nonBillable: true }];

  it.each(cases)("$what: the name reads at 4.5:1 on its tint in both schemes, and white reads on its deep shades", ({ id, nonBillable }) => {
    const style = clientColour(id, nonBillable) as Record<string, string>;
    const base = parse(style["--c"]);
    const ink = parse(style["--c-ink"]);
    const inkDark = parse(style["--c-ink-dark"]);
    for (const shade of [ink, inkDark, parse(style["--c-deep"]), parse(style["--c-deep-2"])]) {
      expect([shade.h, shade.s]).toEqual([base.h, base.s]);
    }
    expect(contrast(ink.rgb, tintedSurface(base.h, base.s, base.l, "light"))).toBeGreaterThanOrEqual(4.5);
    expect(contrast(inkDark.rgb, tintedSurface(base.h, base.s, base.l, "dark"))).toBeGreaterThanOrEqual(4.5);
    for (const deep of ["--c-deep", "--c-deep-2"]) expect(contrast([255, 255, 255], parse(style[deep]).rgb)).toBeGreaterThanOrEqual(4.5);
  });

  it("measures contrast as the usual formula does", () => {
    expect(contrast([0, 0, 0], [255, 255, 255])).toBeCloseTo(21);
    expect(contrast(hslToRgb(0, 0, 100), hslToRgb(0, 0, 100))).toBeCloseTo(1);
  });
});
