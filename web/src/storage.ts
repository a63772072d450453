// The page keeps one choice of its own in local storage: whether days are
// confirmed without the confirm dialog. Storage that fails means "ask".

const SKIP_CONFIRM_KEY = "tidemark.skipConfirmDialog";

export function readSkipConfirm(): boolean {
  try {
    return window.localStorage.getItem(SKIP_CONFIRM_KEY) === "1";
  } catch {
    return false;
  }
}

export function writeSkipConfirm(skip: boolean): void {
  try {
    if (skip) window.localStorage.setItem(SKIP_CONFIRM_KEY, "1");
    else window.localStorage.removeItem(SKIP_CONFIRM_KEY);
  } catch {
    // Without storage the dialog simply keeps being asked for.
  }
}
