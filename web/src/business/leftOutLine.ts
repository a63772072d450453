/**
 * The business's clients that could not be listed because another client of
 * the user's already has the name, and what to do about it, in one sentence;
 * null when there are none.
 */
export function leftOutLine(names: readonly string[]): string | null {
  if (names.length === 0) return null;
  const quoted = names.map((n) => `"${n}"`);
  const list = quoted.length === 1 ? quoted[0] : `${quoted.slice(0, -1).join(", ")} and ${quoted[quoted.length - 1]}`;
  return names.length === 1
    ? `${list} is not in your client list because another of your clients already has that name; rename one of the two in Marrowfen and it will appear.`
    : `${list} are not in your client list because other clients of yours already have those names; rename one of each pair in Marrowfen and they will appear.`;
}
