// Draws the two sign-in pictures (a cafe table by a window, and an evening
// shore) from simple shapes, writes them as PPM and encodes them to WebP with
// cwebp. Run from web/: node scripts/make-pictures.mjs
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const W = 1286;
const H = 960;

function canvas() {
  return new Float32Array(W * H * 3);
}

const mix = (a, b, t) => a + (b - a) * t;
const clamp01 = (t) => Math.max(0, Math.min(1, t));
const smooth = (e0, e1, x) => {
  const t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
};
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255);

// Paints colour `c` with coverage given by cover(x, y) in [0, 1].
function paint(img, c, cover, alpha = 1) {
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const a = cover(x + 0.5, y + 0.5) * alpha;
      if (a <= 0) continue;
      const i = (y * W + x) * 3;
      const col = typeof c === "function" ? c(x, y) : c;
      img[i] = mix(img[i], col[0], a);
      img[i + 1] = mix(img[i + 1], col[1], a);
      img[i + 2] = mix(img[i + 2], col[2], a);
    }
  }
}

const circle = (cx, cy, r, soft = 1.2) => (x, y) => 1 - smooth(r - soft, r + soft, Math.hypot(x - cx, y - cy));
const ellipse = (cx, cy, rx, ry, soft = 1.2) => (x, y) => {
  const d = Math.hypot((x - cx) / rx, (y - cy) / ry);
  return 1 - smooth(1 - soft / Math.min(rx, ry), 1 + soft / Math.min(rx, ry), d);
};
const roundRect = (x0, y0, x1, y1, r, soft = 1.2) => (x, y) => {
  const qx = Math.max(x0 + r - x, 0, x - (x1 - r));
  const qy = Math.max(y0 + r - y, 0, y - (y1 - r));
  return 1 - smooth(r - soft, r + soft, Math.hypot(qx, qy));
};
const glow = (cx, cy, r) => (x, y) => Math.max(0, 1 - Math.hypot(x - cx, y - cy) / r) ** 2;

function noise(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

function cafe() {
  const img = canvas();
  const wallTop = hex("#f3e3cf");
  const wallLow = hex("#e2c4a2");
  paint(img, (x, y) => {
    const t = y / H;
    return [mix(wallTop[0], wallLow[0], t), mix(wallTop[1], wallLow[1], t), mix(wallTop[2], wallLow[2], t)];
  }, () => 1);
  // A tall window with morning light, split into panes.
  const sky = (x, y) => {
    const t = (y - 80) / 520;
    return [mix(0.62, 0.98, t), mix(0.82, 0.9, t), mix(0.96, 0.78, t)];
  };
  paint(img, hex("#8c6547"), roundRect(560, 60, 1180, 620, 18));
  paint(img, sky, roundRect(585, 85, 1155, 595, 10));
  paint(img, hex("#8c6547"), (x, y) => (Math.abs(x - 870) < 9 && y > 85 && y < 595) || (Math.abs(y - 330) < 8 && x > 585 && x < 1155) ? 1 : 0);
  // Trees seen through the glass.
  const rnd = noise(7);
  for (let i = 0; i < 26; i++) {
    const cx = 600 + rnd() * 540;
    const cy = 470 + rnd() * 110;
    const r = 40 + rnd() * 50;
    paint(img, [0.42 + rnd() * 0.15, 0.6 + rnd() * 0.12, 0.38], (x, y) => (x > 585 && x < 1155 && y > 85 && y < 595 ? circle(cx, cy, r, 6)(x, y) : 0), 0.7);
  }
  // Sunlight falling into the room.
  paint(img, [1, 0.96, 0.86], (x, y) => {
    const u = (x - 560 + (y - 620) * 0.55) / 620;
    return y > 600 && u > 0 && u < 1 ? 0.35 * (1 - Math.abs(u - 0.5) * 2) : 0;
  });
  // A shelf with jars on the left.
  paint(img, hex("#9a6b4b"), roundRect(70, 300, 470, 322, 6));
  const jars = ["#c77d4f", "#6f9a7a", "#d9b46a", "#5f7fa3"];
  jars.forEach((c, k) => paint(img, hex(c), roundRect(100 + k * 92, 200 - (k % 2) * 30, 160 + k * 92, 300, 14)));
  // A hanging lamp.
  paint(img, hex("#5c4436"), (x, y) => (Math.abs(x - 300) < 2 && y < 120 ? 1 : 0));
  paint(img, [1, 0.9, 0.6], glow(300, 170, 260), 0.5);
  paint(img, hex("#2f3b44"), ellipse(300, 150, 90, 44));
  paint(img, hex("#2f3b44"), (x, y) => (y < 150 && y > 112 && Math.abs(x - 300) < 90 - (150 - y) * 1.2 ? 1 : 0));
  // The table.
  paint(img, hex("#7a4f35"), roundRect(-40, 700, W + 40, 760, 20));
  paint(img, hex("#5e3b27"), (x, y) => (y >= 752 ? 1 : 0));
  paint(img, hex("#6b4530"), (x, y) => (y >= 760 ? 0.2 + 0.1 * Math.sin(x / 37 + y / 11) : 0));
  // A laptop, a cup with steam and a plant on the table.
  paint(img, hex("#c9ced6"), roundRect(330, 470, 690, 700, 14));
  paint(img, hex("#223044"), roundRect(348, 488, 672, 688, 8));
  paint(img, hex("#3a7bd5"), roundRect(380, 520, 560, 540, 8), 0.8);
  paint(img, hex("#22c3e6"), roundRect(380, 560, 620, 576, 8), 0.7);
  paint(img, hex("#f59e0b"), roundRect(380, 596, 500, 612, 8), 0.7);
  paint(img, hex("#aeb4bd"), roundRect(280, 696, 740, 716, 8));
  paint(img, hex("#f7f2ea"), roundRect(820, 612, 920, 712, 20));
  paint(img, hex("#f7f2ea"), (x, y) => circle(930, 655, 26, 1.2)(x, y) - circle(930, 655, 14, 1.2)(x, y));
  paint(img, hex("#6b3f26"), ellipse(870, 622, 42, 9));
  for (let k = 0; k < 3; k++) {
    paint(img, [1, 1, 1], (x, y) => {
      if (y > 590 || y < 470) return 0;
      const cx = 850 + k * 20 + 9 * Math.sin(y / 17 + k);
      return 0.35 * (1 - smooth(2, 6, Math.abs(x - cx)));
    });
  }
  paint(img, hex("#b5653f"), roundRect(1010, 610, 1110, 712, 12));
  for (let k = 0; k < 7; k++) {
    const a = -Math.PI / 2 + (k - 3) * 0.38;
    paint(img, hex(k % 2 ? "#4e8d5a" : "#5fa46b"), ellipse(1060 + Math.cos(a) * 62, 600 + Math.sin(a) * 62, 20, 50), 1);
  }
  return img;
}

function evening() {
  const img = canvas();
  const stops = [hex("#1d2552"), hex("#6a3f7a"), hex("#e0786a"), hex("#f6b66d")];
  paint(img, (x, y) => {
    const t = clamp01(y / 600) * 3;
    const i = Math.min(2, Math.floor(t));
    const f = t - i;
    return [0, 1, 2].map((c) => mix(stops[i][c], stops[i + 1][c], f));
  }, () => 1);
  const rnd = noise(42);
  for (let i = 0; i < 90; i++) {
    const sx = rnd() * W;
    const sy = rnd() * 260;
    paint(img, [1, 1, 1], circle(sx, sy, 0.8 + rnd() * 1.2, 0.8), 0.4 + rnd() * 0.5);
  }
  paint(img, [1, 0.85, 0.6], glow(820, 560, 420), 0.55);
  paint(img, hex("#ffd9a0"), circle(820, 560, 70, 1.5));
  // Far and near hills.
  paint(img, hex("#7b4a6e"), (x, y) => smooth(-2, 2, y - (520 + 40 * Math.sin(x / 180) + 20 * Math.sin(x / 67))));
  paint(img, hex("#4a2f5a"), (x, y) => smooth(-2, 2, y - (590 + 55 * Math.sin(x / 240 + 1) + 18 * Math.sin(x / 45))));
  // Water with the sun's reflection.
  paint(img, (x, y) => [mix(0.36, 0.1, (y - 640) / 320), mix(0.26, 0.12, (y - 640) / 320), mix(0.45, 0.3, (y - 640) / 320)], (x, y) => (y >= 640 ? 1 : 0));
  for (let k = 0; k < 22; k++) {
    const y0 = 650 + k * 13;
    const half = 90 - k * 3.2 + rnd() * 20;
    paint(img, hex("#ffc98a"), roundRect(820 - half, y0, 820 + half, y0 + 4, 2), 0.55 - k * 0.02);
  }
  // Town lights along the shore.
  for (let i = 0; i < 60; i++) {
    const lx = rnd() * W;
    const ly = 612 + rnd() * 24;
    paint(img, [1, 0.85, 0.5], circle(lx, ly, 1.6, 1), 0.9);
    paint(img, [1, 0.8, 0.5], glow(lx, ly, 12), 0.4);
  }
  // A jetty and a lamp post in front.
  paint(img, hex("#1b1426"), (x, y) => (y > 800 && y < 830 && x < 520 ? 1 : 0));
  for (let k = 0; k < 6; k++) paint(img, hex("#1b1426"), roundRect(30 + k * 90, 800, 44 + k * 90, 960, 3));
  paint(img, hex("#1b1426"), roundRect(400, 560, 410, 805, 3));
  paint(img, [1, 0.86, 0.55], glow(405, 552, 90), 0.7);
  paint(img, hex("#ffe2ad"), circle(405, 552, 11, 1.5));
  return img;
}

function writeWebp(img, out, dir) {
  const header = Buffer.from(`P6\n${W} ${H}\n255\n`, "ascii");
  const body = Buffer.alloc(W * H * 3);
  for (let i = 0; i < body.length; i++) body[i] = Math.round(clamp01(img[i]) * 255);
  const ppm = join(dir, "picture.ppm");
  writeFileSync(ppm, Buffer.concat([header, body]));
  execFileSync("cwebp", ["-quiet", "-q", "80", "-m", "6", ppm, "-o", out]);
}

const dir = mkdtempSync(join(tmpdir(), "tidemark-pictures-"));
try {
  writeWebp(cafe(), "src/assets/cafe.webp", dir);
  writeWebp(evening(), "src/assets/evening.webp", dir);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
