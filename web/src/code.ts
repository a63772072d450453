// The sign-in code: six digits, whatever else is typed or pasted.
export const CODE_LENGTH = 6;

export function cleanCode(text: string): string {
  return text.replace(/\D/g, "").slice(0, CODE_LENGTH);
}
