// Text table, current language and the language switch.
// Parameterised entries are functions; they return plain text that callers insert
// with textContent. Only emptyTitle and confirmHint carry markup.
import { recall, remember } from './storage.js';

const folders = (n) => (n === 1 ? '1 folder' : `${n} folders`);
const left = (n) => (n === 1 ? '1 was left' : `${n} were left`);

export const I18N = {
  zh: {
    tagline: '清理可重新生成的构建 / 依赖 / 缓存目录',
    rootPlaceholder: '选择要扫描的根目录…',
    browse: '浏览…',
    scan: '扫描',
    scanning: '扫描中…',
    statTotal: '可清理总量',
    statCount: '目录数',
    statSelected: '已选中',
    viewProject: '按项目',
    viewType: '按类型',
    viewAll: '全部目录',
    cleanSelected: '清理选中',
    emptyTitle: '选择一个根目录（例如你的代码总目录），点击 <b>扫描</b>。',
    emptyHint: 'Vornix 只会找 node_modules、target、__pycache__、dist、build、venv 等可随时重建的目录，源码不会被动。',
    emptyNone: '没找到可清理的生成目录 🎉',
    confirmTitle: '确认清理',
    confirmHint: '默认移到回收站，误删可以还原。这些目录也都能用 <code>npm install</code> / <code>cargo build</code> 等重新生成。',
    permanentLabel: '永久删除（不进回收站，马上腾出空间，不能还原）',
    cancel: '取消',
    confirmDelete: '确认删除',
    dialogTitle: '选择要扫描的根目录',
    needRoot: '请先选择根目录',
    findingDirs: '正在查找目录…',
    items: (p) => `${p.n} 个`,
    discover: (p) => `🔍 查找中 · 已检查 ${p.visited} 个文件夹，发现 ${p.found} 个可清理 · ${p.current}`,
    hasArtifacts: '含安装包',
    confirmArtifacts: (p) => `⚠ 其中 ${p.n} 个目录里有安装包/发布物（${p.files}），删了就没了，确定不需要再删。`,
    sizing: (p) => `📏 统计大小 ${p.done}/${p.total} · 累计 ${p.size} · ${p.current}`,
    deleting: (p) => `🗑 处理中 ${p.done}/${p.total} · 已处理 ${p.size} · ${p.current}`,
    scanDone: (p) => `扫描完成：${p.count} 个目录，${p.size}`,
    scanUnlisted: (p) => `；另有 ${p.count} 个目录因名称不是有效文本而未列出`,
    scanUnread: (p) => `；${p.count} 个目录未能完整读取（打开的文件过多或被移走）`,
    scanFailed: (p) => `扫描失败：${p.err}`,
    confirmText: (p) => `将删除 ${p.count} 个目录，释放约 ${p.size} 空间。`,
    deletePartial: (p) => `释放 ${p.size}，成功 ${p.ok} 个，${p.failed} 个失败（可能被占用）`,
    deleteDone: (p) => `✅ 完成，释放 ${p.size}，共 ${p.ok} 个目录`,
    confirmTextApparent: (p) => `将删除 ${p.count} 个目录（${p.apparent}），释放约 ${p.size} 磁盘空间。`,
    confirmTrash: (p) => `将把 ${p.count} 个目录（${p.size}）移到回收站；清空回收站后才会腾出这些空间。`,
    trashDone: (p) => `✅ 已把 ${p.ok} 个目录（${p.size}）移到回收站，清空回收站后才会腾出这些空间`,
    trashPartial: (p) => `已把 ${p.ok} 个目录（${p.size}）移到回收站，清空回收站后才会腾出这些空间；${p.failed} 个失败（可能被占用）`,
    deleteFailed: (p) => `删除出错：${p.err}`,
    tagTracked: '⚠ 含 git 跟踪的文件',
    tagTrackedTip: 'git 跟踪着这个目录里的文件，删除它会丢失这些文件。勾选整组时不会选中它，只能单独勾选。',
    tagUnconfirmed: '未确认',
    tagUnconfirmedTip: '仅按名称匹配：没有找到生成这个目录的工具的迹象',
    ageTip: (p) => `项目最后修改：${p.when}`,
    sortLabel: '排序',
    sortSize: '按大小',
    sortAge: '最久未动优先',
    sortName: '按名称',
    minAgeLabel: '项目闲置',
    minAgeOff: '不限',
    minAgeDays: (p) => `至少 ${p.days} 天`,
    sizesLabel: '大小',
    sizesDisk: '占用空间',
    sizesApparent: '表观大小',
    sizeTip: (p) => (p.disk ? `表观大小：${p.apparent}；占用空间：${p.disk}` : `表观大小：${p.apparent}`),
    sizeNote: (p) => (p.apparent ? `表观大小 ${p.size}` : `占用 ${p.size}`),
    apparentAfter: (p) => `${p.size}（表观大小）`,
    filterShown: (p) => `显示 ${p.shown} / ${p.total} 个目录`,
    filterHiddenTicked: (p) => `；${p.n} 个已选中的目录被筛选隐藏，清理时仍会删除`,
    confirmHidden: (p) => `其中 ${p.n} 个目录当前被筛选隐藏，也会一起删除。`,
    confirmTracked: (p) => `⚠ 其中 ${p.n} 个目录里有 git 跟踪的文件，删除后这些文件会丢失：`,
    stop: '停止',
    scanStopped: '已停止扫描',
    deleteStopped: (p) => `已停止：释放 ${p.size}（${p.ok} 个目录），其余 ${p.left} 个未处理`,
    trashStopped: (p) => `已停止：已把 ${p.ok} 个目录（${p.size}）移到回收站（清空回收站后才会腾出这些空间），其余 ${p.left} 个未处理`,
    stoppedFailed: (p) => `；${p.failed} 个失败（可能被占用）`,
    firstFailure: (p) => `。首个原因：${p.err}（${p.path}）`,
    failedTag: '未能删除',
    rowActions: '更多操作',
    reveal: '在文件管理器中显示',
    copyPath: '复制路径',
    pathCopied: '已复制路径',
    revealFailed: (p) => `无法打开文件管理器：${p.err}`,
  },
  en: {
    tagline: 'Clean up regenerable build / dependency / cache folders',
    rootPlaceholder: 'Pick a root folder to scan…',
    browse: 'Browse…',
    scan: 'Scan',
    scanning: 'Scanning…',
    statTotal: 'Reclaimable',
    statCount: 'Folders',
    statSelected: 'Selected',
    viewProject: 'By project',
    viewType: 'By type',
    viewAll: 'All folders',
    cleanSelected: 'Clean selected',
    emptyTitle: 'Pick a root folder (e.g. where you keep all your code), then click <b>Scan</b>.',
    emptyHint: 'Vornix only looks for regenerable folders like node_modules, target, __pycache__, dist, build, venv — your source code is never touched.',
    emptyNone: 'No cleanable folders found 🎉',
    confirmTitle: 'Confirm cleanup',
    confirmHint: 'Folders go to the Recycle Bin by default, so you can restore them. They can also all be rebuilt with <code>npm install</code> / <code>cargo build</code> etc.',
    permanentLabel: 'Delete permanently (skip the Recycle Bin — frees space now, cannot be undone)',
    cancel: 'Cancel',
    confirmDelete: 'Delete',
    dialogTitle: 'Pick a root folder to scan',
    needRoot: 'Please pick a root folder first',
    findingDirs: 'Looking for folders…',
    items: (p) => (p.n === 1 ? `${p.n} item` : `${p.n} items`),
    discover: (p) => `🔍 Scanning · ${p.visited} folders checked, ${p.found} cleanable found · ${p.current}`,
    hasArtifacts: 'has installers',
    confirmArtifacts: (p) => `⚠ ${p.n} of these contain installers / release files (${p.files}). They will be gone for good — only proceed if you don't need them.`,
    sizing: (p) => `📏 Measuring ${p.done}/${p.total} · ${p.size} so far · ${p.current}`,
    deleting: (p) => `🗑 Working ${p.done}/${p.total} · ${p.size} done · ${p.current}`,
    scanDone: (p) => `Scan complete: ${p.count} folders, ${p.size}`,
    scanUnlisted: (p) => `; ${p.count} more not listed: their names are not valid text`,
    scanUnread: (p) => `; ${p.count} could not be read in full (too many open files, or moved away)`,
    scanFailed: (p) => `Scan failed: ${p.err}`,
    confirmText: (p) => `Will delete ${p.count} folders, freeing about ${p.size}.`,
    deletePartial: (p) => `Freed ${p.size}. ${p.ok} succeeded, ${p.failed} failed (possibly in use).`,
    deleteDone: (p) => `✅ Done — freed ${p.size} across ${p.ok} folders`,
    confirmTextApparent: (p) => `Will delete ${p.count} folders (${p.apparent}), freeing about ${p.size} on disk.`,
    confirmTrash: (p) => `Will move ${folders(p.count)} (${p.size}) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied.`,
    trashDone: (p) => `✅ Moved ${folders(p.ok)} (${p.size}) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied`,
    trashPartial: (p) => `Moved ${folders(p.ok)} (${p.size}) to the Recycle Bin; the space comes back only when it is emptied. ${p.failed} failed (possibly in use).`,
    deleteFailed: (p) => `Delete error: ${p.err}`,
    tagTracked: '⚠ tracked by git',
    tagTrackedTip: 'git tracks files inside this folder; deleting it loses them. A group tick leaves it out: only its own box ticks it.',
    tagUnconfirmed: 'unconfirmed',
    tagUnconfirmedTip: 'Matched by name only: no sign of the tool that makes this folder was found',
    ageTip: (p) => `Project last worked on: ${p.when}`,
    sortLabel: 'Sort',
    sortSize: 'Largest first',
    sortAge: 'Stalest first',
    sortName: 'By name',
    minAgeLabel: 'Project idle',
    minAgeOff: 'Any time',
    minAgeDays: (p) => `${p.days}+ days`,
    sizesLabel: 'Sizes',
    sizesDisk: 'On disk',
    sizesApparent: 'Apparent',
    sizeTip: (p) => (p.disk ? `Apparent size: ${p.apparent}; on disk: ${p.disk}` : `Apparent size: ${p.apparent}`),
    sizeNote: (p) => (p.apparent ? `${p.size} apparent size` : `${p.size} on disk`),
    apparentAfter: (p) => `${p.size} (apparent size)`,
    filterShown: (p) => `Showing ${p.shown} of ${p.total} folders`,
    filterHiddenTicked: (p) => (p.n === 1
      ? '; 1 ticked folder is hidden by the filter and will still be cleaned'
      : `; ${p.n} ticked folders are hidden by the filter and will still be cleaned`),
    confirmHidden: (p) => (p.n === 1
      ? '1 of them is hidden by the filter and will be removed too.'
      : `${p.n} of them are hidden by the filter and will be removed too.`),
    confirmTracked: (p) => (p.n === 1
      ? '⚠ 1 of these holds files tracked by git. Deleting it loses those files:'
      : `⚠ ${p.n} of these hold files tracked by git. Deleting them loses those files:`),
    stop: 'Stop',
    scanStopped: 'Scan stopped',
    deleteStopped: (p) => `Stopped: freed ${p.size} (${folders(p.ok)}); ${left(p.left)}`,
    trashStopped: (p) => `Stopped: moved ${folders(p.ok)} (${p.size}) to the Recycle Bin (the space comes back only when it is emptied); ${left(p.left)}`,
    stoppedFailed: (p) => `; ${p.failed} failed (possibly in use).`,
    firstFailure: (p) => ` First reason: ${p.err} (${p.path})`,
    failedTag: 'not removed',
    rowActions: 'More actions',
    reveal: 'Show in file manager',
    copyPath: 'Copy path',
    pathCopied: 'Path copied',
    revealFailed: (p) => `Could not open the file manager: ${p.err}`,
  },
};

const LANG_KEY = 'vornix-lang';
const own = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);

const readStoredLang = () => recall(LANG_KEY);
const storeLang = (code) => remember(LANG_KEY, code);

function initialLang() {
  const stored = readStoredLang();
  if (stored) return stored;
  const nav = typeof navigator.language === 'string' ? navigator.language : '';
  return nav.toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

// Not yet validated: an unknown stored value becomes zh at the start-up switch.
export let LANG = initialLang();

export function t(key, params) {
  const table = own(I18N, LANG) ? I18N[LANG] : I18N.zh;
  const entry = own(table, key) ? table[key] : I18N.zh[key];
  if (typeof entry === 'function') return entry(params || {});
  return entry === undefined ? key : entry;
}

export function applyLang(code) {
  LANG = own(I18N, code) ? code : 'zh';
  storeLang(LANG);
  document.documentElement.lang = LANG === 'zh' ? 'zh-CN' : 'en';
  // Every marked element; views that write one of them themselves (the scan
  // button, the empty state) draw again on langchange.
  for (const el of document.querySelectorAll('[data-i18n]')) el.innerHTML = t(el.dataset.i18n);
  for (const el of document.querySelectorAll('[data-i18n-ph]')) {
    el.placeholder = t(el.dataset.i18nPh);
  }
  for (const btn of document.querySelectorAll('.lang')) {
    btn.classList.toggle('active', btn.dataset.lang === LANG);
  }
  document.dispatchEvent(new Event('langchange'));
}
