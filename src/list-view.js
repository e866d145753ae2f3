// The result list, windowed: only the lines in and near the viewport are in the
// document, however long the list. The lines and their places (list-geometry.js)
// change with the list, view, choices (the size shown among them), language and
// open groups; a tick only
// updates the boxes drawn, so nothing moves under the pointer. A new scan and a
// view switch start at the top.
// Names, tags, paths, reasons and tooltips come from the disk: textContent and title only.
import { t } from './i18n.js';
import { failureDetail } from './failures.js';
import { fmtSize } from './format.js';
import { ageTexts } from './age.js';
import { listLines, lineTick, groupKey } from './derive.js';
import { GEOMETRY, placeLines, linesIn } from './list-geometry.js';

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Boxes are drawn from the state, never read; they are not stops for Tab: the list
// is one stop and its keys move through the lines.
function checkboxEl() {
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.tabIndex = -1;
  return box;
}

function sizebarEl() {
  const track = el('div', 'sizebar');
  track.appendChild(document.createElement('div'));
  return track;
}

function revealEl() {
  const btn = el('button', 'reveal-btn', '📂');
  btn.type = 'button';
  btn.tabIndex = -1;
  return btn;
}

// Cloning these is much cheaper than assembling rows element by element.
const proto = {
  head: (() => {
    const head = el('div', 'group-head');
    head.append(checkboxEl(), el('span', 'chevron', '▶'), el('span', 'group-name'),
      el('span', 'group-meta'), sizebarEl(), el('span', 'group-size'));
    return head;
  })(),
  row: (() => {
    const row = el('div', 'child');
    row.append(checkboxEl(), el('span', 'kind-tag'), el('span', 'child-path'), revealEl(), el('span', 'child-size'));
    return row;
  })(),
  item: (() => {
    const head = el('div', 'group-head');
    head.append(checkboxEl(), el('span', 'kind-tag'), el('span', 'group-name'), sizebarEl(), revealEl(),
      el('span', 'group-size'));
    return head;
  })(),
};

function drawTick(box, tick) {
  box.checked = tick === 'on';
  box.indeterminate = tick === 'mixed';
}

// A size's tooltip: the apparent size, and the on-disk one when apparent is shown.
const sizeTipOf = (sizes) => (e) =>
  t('sizeTip', { apparent: fmtSize(e.apparent), disk: sizes === 'apparent' ? fmtSize(e.disk) : '' });

// The texts one drawing of the list shares, in its language.
function drawingTexts(s) {
  const tag = (className, text, tip) => {
    const node = el('span', className, text);
    node.title = tip;
    return node;
  };
  return {
    ageOf: ageTexts(s.lang.code, s.now, (when) => t('ageTip', { when })),
    verdicts: {
      tracked: tag('kind-tag warn tracked', t('tagTracked'), t('tagTrackedTip')),
      'name-only': tag('kind-tag quiet unconfirmed', t('tagUnconfirmed'), t('tagUnconfirmedTip')),
    },
    artifacts: t('hasArtifacts'),
    failed: t('failedTag'),
    reveal: t('reveal'),
    sizeTip: sizeTipOf(s.sizes),
  };
}

function drawSize(node, e, texts) {
  node.textContent = fmtSize(e.size);
  node.title = texts.sizeTip(e);
}

function drawAge(parent, next, age) {
  if (!age.text) return;
  const node = el('span', 'age', age.text);
  node.title = age.tip;
  parent.insertBefore(node, next);
}

// One folder's box, tags, path (text and tooltip), why the last clean left it,
// age and size: a row of a group and a flat item alike.
function fillFolder(parent, parts, e, texts, failure) {
  const { input, tag, path, size, ageBefore, reveal } = parts;
  input.checked = e.ticked;
  tag.textContent = e.tag;
  if (e.artifacts.length > 0) {
    const warn = el('span', 'kind-tag warn', `⚠ ${texts.artifacts}`);
    warn.title = e.artifacts.join(', ');
    parent.insertBefore(warn, path);
  }
  const verdict = texts.verdicts[e.verdict];
  if (verdict) parent.insertBefore(verdict.cloneNode(true), path);
  path.textContent = e.path;
  path.title = e.path;
  path.classList.add('path');
  if (failure !== undefined) {
    const detail = failureDetail(failure);
    const why = el('span', 'fail-reason', detail ? `${texts.failed}: ${detail}` : texts.failed);
    why.title = why.textContent;
    parent.insertBefore(why, ageBefore);
    parent.classList.add('failed');
  }
  drawAge(parent, ageBefore, texts.ageOf(e.age));
  reveal.title = texts.reveal;
  drawSize(size, e, texts);
}

function drawHead(e, texts) {
  const head = proto.head.cloneNode(true);
  const [input, , name, meta, bar, size] = head.children;
  drawTick(input, e.tick);
  name.textContent = e.name;
  name.title = e.name;
  meta.textContent = t('items', { n: e.count });
  drawAge(head, bar, texts.ageOf(e.age));
  bar.firstChild.style.width = `${e.bar}%`;
  drawSize(size, e, texts);
  return head;
}

function drawRow(e, texts, failure) {
  const row = proto.row.cloneNode(true);
  const [input, tag, path, reveal, size] = row.children;
  fillFolder(row, { input, tag, path, size, ageBefore: reveal, reveal }, e, texts, failure);
  return row;
}

function drawItem(e, texts, failure) {
  const head = proto.item.cloneNode(true);
  const [input, tag, name, bar, reveal, size] = head.children;
  fillFolder(head, { input, tag, path: name, size, ageBefore: bar, reveal }, e, texts, failure);
  bar.firstChild.style.width = `${e.bar}%`;
  return head;
}

// What decides which lines there are and how they read; ticks do not.
const sameLines = (a, b) => a.dirs === b.dirs && a.view === b.view && a.lang === b.lang && a.sort === b.sort &&
  a.minAge === b.minAge && a.sizes === b.sizes && a.now === b.now && a.openGroups === b.openGroups &&
  a.failures === b.failures;
// What starts the list again from its top: the size shown can reorder it too.
const sameStart = (a, b) => a.scans === b.scans && a.view === b.view && a.sort === b.sort && a.minAge === b.minAge &&
  a.sizes === b.sizes;

// Where the lines of each set of lines sit (sets are reused: see listLines).
const places = new WeakMap();

// `scrollEl` scrolls; `listEl` inside it is as tall as the whole list and holds the
// boxes drawn. The list is one focus stop: the active line is its current item.
export function listView(scrollEl, listEl) {
  let state = null;
  let lines = { length: 0 };
  let place = placeLines(lines);
  let drawn = { first: 0, end: 0, from: 0, to: 0 }; // lines and pixel band in the document
  let lineEls = new Map(); // line index -> its element (.group-head or .child)
  const indexOf = new WeakMap(); // drawn line element -> line index
  let texts = null;
  // The active line: its entry key, kept across redraws, and its index in `lines`.
  let activeKey = null;
  let activeAt = -1;

  const keyOf = (line) => (line.type === 'head' ? groupKey(state.view, line.group.name) : line.dir.path);

  // Draws the lines meeting [from, to) with a screen of margin either side.
  function drawWindow() {
    const view = scrollEl.clientHeight || 600;
    const from = Math.max(0, scrollEl.scrollTop - view);
    const to = scrollEl.scrollTop + 2 * view;
    const { first, end } = linesIn(place, lines.length, from, to);
    const frag = document.createDocumentFragment();
    const els = new Map();
    let box = null;
    let children = null;
    for (let i = first; i < end; i += 1) {
      const line = lines.at(i);
      const e = lines.entry(i, state);
      const failure = line.dir ? state.failures.get(line.dir.path) : undefined;
      let node;
      if (line.type === 'row') {
        if (!box || box.group !== line.group) {
          // The group's head is above the band: its box starts at this row.
          box = el('div', 'group open cont');
          box.group = line.group;
          box.style.top = `${place.top(i)}px`;
          frag.appendChild(box);
          children = null;
        }
        if (!children) box.appendChild((children = el('div', 'children')));
        node = drawRow(e, texts, failure);
        children.appendChild(node);
      } else {
        box = el('div', e.open ? 'group open' : 'group');
        box.group = line.group;
        box.style.top = `${place.top(i) - 1}px`;
        node = line.type === 'head' ? drawHead(e, texts) : drawItem(e, texts, failure);
        box.appendChild(node);
        frag.appendChild(box);
        children = null;
      }
      // A box whose last line is below the band has no bottom edge.
      if (i === end - 1 && !line.last) box.classList.add('cut');
      node.id = `line-${i}`;
      if (i === activeAt) node.classList.add('active');
      els.set(i, node);
      indexOf.set(node, i);
    }
    listEl.replaceChildren(frag);
    lineEls = els;
    drawn = { first, end, from, to };
    if (activeAt >= first && activeAt < end) listEl.setAttribute('aria-activedescendant', `line-${activeAt}`);
    else listEl.removeAttribute('aria-activedescendant');
  }

  // Redraws when the screen has left the band drawn.
  function follow() {
    if (!state) return;
    const top = scrollEl.scrollTop;
    const bottom = top + scrollEl.clientHeight;
    const whole = drawn.first === 0 && drawn.end === lines.length;
    if (whole || (top >= drawn.from && bottom <= drawn.to)) return;
    drawWindow();
  }
  scrollEl.addEventListener('scroll', follow, { passive: true });
  new ResizeObserver(() => state && drawWindow()).observe(scrollEl);

  // A tick: the boxes drawn, nothing else.
  function updateTicks() {
    for (const [i, node] of lineEls) drawTick(node.querySelector('input'), lineTick(lines.at(i), state.selected));
  }

  function draw(s) {
    const last = state;
    if (last && sameLines(s, last)) {
      state = s;
      if (s.selected !== last.selected) updateTicks();
      return;
    }
    state = s;
    lines = listLines(s);
    place = places.get(lines);
    if (!place) places.set(lines, (place = placeLines(lines)));
    texts = drawingTexts(s);
    if (place.height) listEl.style.height = `${place.height}px`;
    else listEl.removeAttribute('style');
    scrollEl.classList.toggle('hidden', lines.length === 0);
    if (!last || !sameStart(s, last)) {
      scrollEl.scrollTop = 0;
      activeKey = null;
    }
    activeAt = activeKey === null ? -1 : lines.find(activeKey);
    drawWindow();
  }

  const hitAt = (i) => ({ index: i, line: lines.at(i), entry: lines.entry(i, state) });

  // The line a list element belongs to, or null.
  function lineOf(target) {
    const node = target instanceof Element ? target.closest('.child, .group-head') : null;
    const i = node ? indexOf.get(node) : undefined;
    return i === undefined ? null : hitAt(i);
  }

  // Makes line `i` the active one, scrolled into view (drawn, so it can be named).
  function activate(i) {
    if (lines.length === 0) return null;
    const at = Math.max(0, Math.min(lines.length - 1, i));
    activeAt = at;
    activeKey = keyOf(lines.at(at));
    const top = place.top(at);
    const bottom = top + place.lineHeight(at);
    const view = scrollEl.clientHeight;
    if (top < scrollEl.scrollTop) scrollEl.scrollTop = top - GEOMETRY.pad;
    else if (bottom > scrollEl.scrollTop + view) scrollEl.scrollTop = bottom - view + GEOMETRY.pad;
    drawWindow();
    return at;
  }

  // Marks the line clicked as the active one without scrolling.
  function touch(i) {
    activeAt = i;
    activeKey = keyOf(lines.at(i));
    for (const node of listEl.querySelectorAll('.active')) node.classList.remove('active');
    const node = lineEls.get(i);
    if (node) {
      node.classList.add('active');
      listEl.setAttribute('aria-activedescendant', node.id);
    }
  }

  return {
    draw,
    lineOf,
    activate,
    touch,
    active: () => activeAt,
    count: () => lines.length,
    line: hitAt,
    element: (i) => lineEls.get(i) || null,
    // The line with this entry key (a folder's path), or -1.
    find: (key) => lines.find(key),
    at: (i) => lines.at(i),
    linesPerScreen: () => Math.max(1, Math.floor(scrollEl.clientHeight / GEOMETRY.row)),
  };
}
