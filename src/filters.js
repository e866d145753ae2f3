// The list's filter and sort, and which size its figures show: the choices offered,
// remembering them like the language, and putting folders and groups in the
// selection and order they ask for.
import { recall, remember } from './storage.js';
import { knownTime, localeOf } from './age.js';

export const SORTS = Object.freeze(['size', 'age', 'name']);
// Days a project must have been left alone to show; 0 shows every folder.
export const MIN_AGES = Object.freeze([0, 30, 90, 180, 365]);
// Which size every figure shows: the space on disk, or the apparent length of the files.
export const SIZES = Object.freeze(['disk', 'apparent']);
export const DEFAULT_CHOICES = Object.freeze({ sort: 'size', minAge: 0, sizes: 'disk' });

const SORT_KEY = 'vornix-sort';
const MIN_AGE_KEY = 'vornix-min-age';
const SIZES_KEY = 'vornix-sizes';

export const validSort = (v) => (SORTS.includes(v) ? v : null);
export const validSizes = (v) => (SIZES.includes(v) ? v : null);
export function validMinAge(v) {
  if (typeof v === 'string' && !/^\d+$/.test(v)) return null;
  const n = typeof v === 'string' ? Number(v) : v;
  return MIN_AGES.includes(n) ? n : null;
}

// What was chosen last time; a stored value the page does not offer is ignored.
export function recalledChoices() {
  return {
    sort: validSort(recall(SORT_KEY)) ?? DEFAULT_CHOICES.sort,
    minAge: validMinAge(recall(MIN_AGE_KEY)) ?? DEFAULT_CHOICES.minAge,
    sizes: validSizes(recall(SIZES_KEY)) ?? DEFAULT_CHOICES.sizes,
  };
}
export function rememberChoices({ sort, minAge, sizes = DEFAULT_CHOICES.sizes }) {
  remember(SORT_KEY, sort);
  remember(MIN_AGE_KEY, minAge);
  remember(SIZES_KEY, sizes);
}

export const projectTimeOf = (d) => knownTime(d.project_modified);

// Folders whose project has been left alone for at least `days` days at `now` (ms).
// An unknown time never passes: nothing says the project is idle.
export function untouchedFor(days, now) {
  const limit = Math.floor(now / 1000) - days * 86400;
  return (d) => {
    const t = projectTimeOf(d);
    return t > 0 && t <= limit;
  };
}

// Stalest first, unknown times last; Array#sort is stable, so ties keep the order
// they came in (largest first).
const staleKey = (t) => (t > 0 ? t : Infinity);
const byStale = (a, b) => (a === b ? 0 : a < b ? -1 : 1);

const collators = new Map();
function collatorOf(lang) {
  const locale = localeOf(lang);
  let c = collators.get(locale);
  // Numeric: "module-9" before "module-10".
  if (!c) collators.set(locale, (c = new Intl.Collator(locale, { numeric: true })));
  return c;
}

// Sorts a copy of folders given largest first (by the size shown) as `sort` asks.
export function sortDirs(dirs, sort, lang) {
  if (sort === 'age') {
    const keyed = dirs.map((d) => ({ d, k: staleKey(projectTimeOf(d)) }));
    keyed.sort((a, b) => byStale(a.k, b.k));
    return keyed.map((x) => x.d);
  }
  if (sort === 'name') {
    const { compare } = collatorOf(lang);
    return [...dirs].sort((a, b) => compare(String(a.path), String(b.path)));
  }
  return [...dirs];
}

// Sorts groups {name, rows, size, age} given largest first, and the rows of each, in
// place: by age a group goes by its newest project time, by name by its name.
export function sortGroups(groups, sort, lang) {
  if (sort === 'age') {
    groups.sort((a, b) => byStale(staleKey(a.age), staleKey(b.age)));
  } else if (sort === 'name') {
    const { compare } = collatorOf(lang);
    groups.sort((a, b) => compare(a.name, b.name));
  }
  if (sort !== 'size') for (const g of groups) g.rows = sortDirs(g.rows, sort, lang);
  return groups;
}
