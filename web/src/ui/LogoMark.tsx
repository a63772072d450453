import { useId } from "react";

/** The product mark: a clock dial of eight arcs with two hands on a blue tile. */
export function LogoMark({ size = 30 }: { size?: number }) {
  const gradient = `logo-${useId().replace(/[^a-zA-Z0-9]/g, "")}`;
  const arcs = Array.from({ length: 8 }, (_, i) => {
    const a0 = ((i * 45 + 6) * Math.PI) / 180;
    const a1 = ((i * 45 + 39) * Math.PI) / 180;
    const r = 10.5;
    const p = (a: number) => `${(16 + r * Math.sin(a)).toFixed(2)} ${(16 - r * Math.cos(a)).toFixed(2)}`;
    return <path key={i} d={`M${p(a0)} A${r} ${r} 0 0 1 ${p(a1)}`} />;
  });
  return (
    <svg className="logo-mark" role="img" aria-label="Tidemark" width={size} height={size} viewBox="0 0 32 32">
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#38bdf8" />
          <stop offset="1" stopColor="#0369a1" />
        </linearGradient>
      </defs>
      <rect width="32" height="32" rx="8" fill={`url(#${gradient})`} />
      <g fill="none" stroke="#fff" strokeWidth="2" strokeLinecap="round" opacity="0.9">
        {arcs}
      </g>
      <g stroke="#fff" strokeWidth="2.2" strokeLinecap="round">
        <line x1="16" y1="16" x2="16" y2="9.5" />
        <line x1="16" y1="16" x2="20.5" y2="18.5" />
      </g>
      <circle cx="16" cy="16" r="1.6" fill="#fff" />
    </svg>
  );
}
