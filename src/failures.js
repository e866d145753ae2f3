// The backend's failures as the page words them. The one module that knows the
// backend's fixed texts and failure kinds: everything else asks it, never
// comparing a failure's text itself.
import { t } from './i18n.js';
import { errText } from './format.js';

// The text a command stopped by `cancel` fails with, whatever the page language.
const STOPPED = '已取消';

export const isStopped = (e) => errText(e) === STOPPED;

// A failure is what the store keeps of a failed folder: { kind, error }.

// Why it failed in the page's language, from its kind; the backend's own text
// (the system's words) when the kind is not one the page knows.
export function failureReason(failure) {
  const words = t('failureWhy', { kind: failure?.kind });
  return words || failure?.error || '';
}

// The same with the backend's text as detail, for the folder's line.
export function failureDetail(failure) {
  const words = t('failureWhy', { kind: failure?.kind });
  const error = failure?.error || '';
  if (!words) return error;
  return error && error !== words ? `${words} (${error})` : words;
}

// Why a folder could not be put back from the Trash: a few kinds read otherwise
// when restoring; the rest as for a clean.
export function restoreReason(failure) {
  const words = t('restoreWhy', { kind: failure?.kind });
  return words || failureReason(failure);
}
