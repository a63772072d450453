// Programs are known by their stored key (the executable's name); the
// program's name map gives the friendly name where it knows one.
import type { ProgramMap } from "./types";

/** Time in private windows goes under this name; it is never looked up. */
export const PRIVATE_PROGRAM = "Private";

const entry = (names: ProgramMap, key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(names, key) ? names[key] : undefined;

export function displayName(names: ProgramMap, key: string): string {
  return entry(names, key) ?? entry(names, key.toLowerCase()) ?? key;
}

/** The letter of a program's badge when it has no icon. */
export function badgeLetter(label: string | null, key: string): string {
  const source = label || key || "?";
  return Array.from(source)[0].toUpperCase();
}
