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
// Months are twelfths and years are whole mean Gregorian years (365.2425 days =
// 146097/400), worked in integers so that the CLI (backend/src/cli/format.cpp) gets
// the very same counts. No weeks: 14 days is "14 days ago".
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
  if (days < 365) return { value: Math.max(1, Math.floor((days * 4800) / 146097)), unit: 'month' };
  return { value: Math.max(1, Math.floor((days * 400) / 146097)), unit: 'year' };
}

// The words, written out rather than left to Intl: they must match the CLI's
// word for word (tests/data/ages.json holds both to one table), whatever ICU the
// web view carries, and with no "yesterday" or "last year".
const ZH_UNITS = { minute: '分钟', hour: '小时', day: '天', month: '个月', year: '年' };
const WORDS = {
  en: { now: 'just now', ago: (n, unit) => `${n} ${unit}${n === 1 ? '' : 's'} ago` },
  zh: { now: '刚刚', ago: (n, unit) => `${n} ${ZH_UNITS[unit]}前` },
};

const wordsFor = (p, lang) => {
  const w = lang === 'zh' ? WORDS.zh : WORDS.en;
  return p.unit === 'second' ? w.now : w.ago(p.value, p.unit);
};

// A reader of times for one drawing: one clock, one language, and each distinct time
// formatted once (thousands of rows share a few hundred project times). It answers
// { text, tip } with both empty for an unknown time; `tip` turns the exact moment
// into the tooltip.
export function ageTexts(lang, now, tip = (when) => when) {
  const locale = localeOf(lang);
  const exact = new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'medium' });
  const unknown = Object.freeze({ text: '', tip: '' });
  const seen = new Map();
  return (then) => {
    const t = knownTime(then);
    let out = seen.get(t);
    if (!out) {
      const p = ageParts(t, now);
      out = p ? { text: wordsFor(p, lang), tip: tip(exact.format(new Date(t * 1000))) } : unknown;
      seen.set(t, out);
    }
    return out;
  };
}

export const ageWords = (then, now, lang) => ageTexts(lang, now)(then).text;
