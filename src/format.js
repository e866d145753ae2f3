// Display texts of sizes, percentages and counts; the same in both languages.

// Quotients by powers of 1024 are exact, and toFixed rounds exact halves up: 1.125 GB -> "1.13".
// The unit is picked before rounding: 1,048,575 B reads "1024 KB".
export function fmtSize(b) {
  const n = Number(b) || 0;
  if (n >= 1073741824) return `${(n / 1073741824).toFixed(2)} GB`;
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`;
  if (n >= 1024) return `${(n / 1024).toFixed(0)} KB`;
  return `${n} B`;
}

// Whole percent, halves up; without a total there is nothing done yet.
export function percent(done, total) {
  const d = Number(done) || 0;
  const tot = Number(total) || 0;
  return tot ? Math.round((d / tot) * 100) : 0;
}

// Grouping follows the web view's locale, not the page language.
const grouping = new Intl.NumberFormat();
export const groupDigits = (n) => grouping.format(Number(n) || 0);

// The backend fails with a text; anything else thrown is turned into one.
export function errText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}
