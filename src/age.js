// How long ago something happened, in words of the page's language, and the exact
// moment for a tooltip. Times are whole seconds since 1970 UTC as the backend sends
// them; 0, a missing time and anything not a number are unknown. `now` is in ms.

export const localeOf = (lang) => (lang === 'zh' ? 'zh-CN' : 'en');

export function knownTime(value) {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;

// The largest unit that fits, counted down: 59 days is "1 month", not "2 months".
// A time ahead of the clock (another machine's, a skewed one) reads as now.
export function ageParts(then, now) {
  const t = knownTime(then);
  if (!t || !(now > 0)) return null;
  const secs = Math.max(0, Math.floor(now / 1000) - t);
  if (secs < MINUTE) return { value: secs, unit: 'second' };
  if (secs < HOUR) return { value: Math.floor(secs / MINUTE), unit: 'minute' };
  if (secs < DAY) return { value: Math.floor(secs / HOUR), unit: 'hour' };
  const days = Math.floor(secs / DAY);
  if (days < 30) return { value: days, unit: 'day' };
  if (days < 365) return { value: Math.max(1, Math.floor(days / 30.436875)), unit: 'month' };
  return { value: Math.max(1, Math.floor(days / 365.2425)), unit: 'year' };
}

// A reader of times for one drawing: one clock, one language, and each distinct time
// formatted once (thousands of rows share a few hundred project times). It answers
// { text, tip } with both empty for an unknown time; `tip` turns the exact moment
// into the tooltip.
export function ageTexts(lang, now, tip = (when) => when) {
  const locale = localeOf(lang);
  const words = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' });
  const exact = new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'medium' });
  const unknown = Object.freeze({ text: '', tip: '' });
  const seen = new Map();
  return (then) => {
    const t = knownTime(then);
    let out = seen.get(t);
    if (!out) {
      const p = ageParts(t, now);
      out = p ? { text: words.format(p.value ? -p.value : 0, p.unit), tip: tip(exact.format(new Date(t * 1000))) } : unknown;
      seen.set(t, out);
    }
    return out;
  };
}

export const ageWords = (then, now, lang) => ageTexts(lang, now)(then).text;
