// The result list, drawn from the entries of derive.js. A new list, view or
// language rebuilds it; ticks and expanded groups only update the boxes drawn.
// Names, tags, paths and tooltips come from the disk: textContent and title only.
// The state's sort, filter or clock changing rebuilds it too.
import { t } from './i18n.js';
import { fmtSize } from './format.js';
import { ageTexts } from './age.js';
import { listEntries } from './derive.js';

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function checkboxEl() {
  const box = document.createElement('input');
  box.type = 'checkbox';
  return box;
}

function sizebarEl() {
  const track = el('div', 'sizebar');
  track.appendChild(document.createElement('div'));
  return track;
}

// Cloning these is much cheaper than assembling thousands of rows element by element.
const proto = {
  head: (() => {
    const head = el('div', 'group-head');
    head.append(checkboxEl(), el('span', 'chevron', '▶'), el('span', 'group-name'),
      el('span', 'group-meta'), sizebarEl(), el('span', 'group-size'));
    return head;
  })(),
  row: (() => {
    const row = el('div', 'child');
    row.append(checkboxEl(), el('span', 'kind-tag'), el('span', 'child-path'), el('span', 'child-size'));
    return row;
  })(),
  item: (() => {
    const box = el('div', 'group');
    const head = el('div', 'group-head');
    head.append(checkboxEl(), el('span', 'kind-tag'), el('span', 'group-name'), sizebarEl(), el('span', 'group-size'));
    box.appendChild(head);
    return box;
  })(),
};

function artifactTag(names) {
  if (names.length === 0) return null;
  const tag = el('span', 'kind-tag warn', `⚠ ${t('hasArtifacts')}`);
  tag.title = names.join(', ');
  return tag;
}

// The verdict tags of one drawing, in its language, cloned per row: a folder git
// tracks files in warns, one matched by its name alone says so quietly.
function verdictTags() {
  const tag = (className, text, tip) => {
    const node = el('span', className, text);
    node.title = tip;
    return node;
  };
  return {
    tracked: tag('kind-tag warn tracked', t('tagTracked'), t('tagTrackedTip')),
    'name-only': tag('kind-tag quiet unconfirmed', t('tagUnconfirmed'), t('tagUnconfirmedTip')),
  };
}

// When the project was last worked on, put before `next`; an unknown time adds
// nothing, so a list from an older backend is drawn as it always was.
const ageProto = el('span', 'age');
function drawAge(parent, next, age) {
  if (!age.text) return;
  const node = ageProto.cloneNode(false);
  node.textContent = age.text;
  node.title = age.tip;
  parent.insertBefore(node, next);
}

function drawTick(box, tick) {
  box.checked = tick === 'on';
  box.indeterminate = tick === 'mixed';
}

export function listView(listEl) {
  let last = null;
  let drawn = []; // per entry, in entry order: { box (the element that carries `open`), input }
  const entryOf = new WeakMap(); // .group or .child element -> its entry

  function build(entries, s) {
    const frag = document.createDocumentFragment();
    drawn = [];
    let children = null;
    const ageOf = ageTexts(s.lang.code, s.now, (when) => t('ageTip', { when }));
    const tags = verdictTags();
    const verdictTag = (verdict) => (tags[verdict] ? tags[verdict].cloneNode(true) : null);
    // One folder's box, tags, path (text and tooltip), age and size: a row of a
    // group and an item of the flat list alike.
    const fillFolder = (parent, { input, tag, path, size, ageBefore }, e) => {
      input.checked = e.ticked;
      tag.textContent = e.tag;
      const warn = artifactTag(e.artifacts);
      if (warn) parent.insertBefore(warn, path);
      const verdict = verdictTag(e.verdict);
      if (verdict) parent.insertBefore(verdict, path);
      path.textContent = e.path;
      path.title = e.path;
      drawAge(parent, ageBefore, ageOf(e.age));
      size.textContent = fmtSize(e.bytes);
    };
    for (const e of entries) {
      if (e.type === 'head') {
        const box = el('div', e.open ? 'group open' : 'group');
        const head = proto.head.cloneNode(true);
        const [input, , name, meta, bar, size] = head.children;
        drawTick(input, e.tick);
        name.textContent = e.name;
        name.title = e.name;
        meta.textContent = t('items', { n: e.count });
        drawAge(head, bar, ageOf(e.age));
        bar.firstChild.style.width = `${e.bar}%`;
        size.textContent = fmtSize(e.size);
        children = el('div', 'children');
        box.append(head, children);
        frag.appendChild(box);
        entryOf.set(box, e);
        drawn.push({ box, input });
      } else if (e.type === 'row') {
        const row = proto.row.cloneNode(true);
        const [input, tag, path, size] = row.children;
        fillFolder(row, { input, tag, path, size, ageBefore: size }, e);
        children.appendChild(row);
        entryOf.set(row, e);
        drawn.push({ box: null, input });
      } else {
        const box = proto.item.cloneNode(true);
        const head = box.firstChild;
        const [input, tag, name, bar, size] = head.children;
        fillFolder(head, { input, tag, path: name, size, ageBefore: bar }, e);
        bar.firstChild.style.width = `${e.bar}%`;
        frag.appendChild(box);
        entryOf.set(box, e);
        drawn.push({ box: null, input });
      }
    }
    listEl.replaceChildren(frag);
  }

  // Same list, same view: the entries line up one to one with the boxes drawn.
  function update(entries) {
    entries.forEach((e, i) => {
      const { box, input } = drawn[i];
      if (e.type === 'head') {
        drawTick(input, e.tick);
        box.classList.toggle('open', e.open);
      } else {
        input.checked = e.ticked;
      }
    });
  }

  // What decides which entries are drawn and how they read; ticks and expanded groups do not.
  const sameList = (a, b) => a.dirs === b.dirs && a.view === b.view && a.lang === b.lang &&
    a.sort === b.sort && a.minAge === b.minAge && a.now === b.now;

  function draw(s) {
    if (last && sameList(s, last) && s.selected === last.selected && s.openGroups === last.openGroups) return;
    const entries = listEntries(s);
    if (last && sameList(s, last)) update(entries);
    else build(entries, s);
    last = s;
  }

  // The action a click in the list asks for, or null. A checkbox ticks its folder or
  // its whole group (as shown: the filter's hidden folders are not in it), and its
  // click goes no further; elsewhere on a grouped head the click expands or collapses
  // the group. Checkboxes are never read: the state decides.
  function actionFor(target) {
    if (!(target instanceof Element)) return null;
    if (target instanceof HTMLInputElement) {
      const e = entryOf.get(target.closest('.child') || target.closest('.group'));
      if (!e) return null;
      return e.type === 'head' ? { type: 'tick', paths: e.paths, bulk: true } : { type: 'tick', paths: [e.path] };
    }
    const head = target.closest('.group-head');
    const e = head && entryOf.get(head.parentNode);
    return e && e.type === 'head' ? { type: 'toggleGroup', key: e.key } : null;
  }

  return { draw, actionFor };
}
