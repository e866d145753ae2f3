// Text table, current language and the language switch.
// Parameterised entries are functions; they return plain text that callers insert
// with textContent. Only emptyTitle and confirmHint carry markup.
import { recall, remember } from './storage.js';

const folders = (n) => (n === 1 ? '1 folder' : `${n} folders`);
const left = (n) => (n === 1 ? '1 was left' : `${n} were left`);

// Why a folder could not be cleaned, by the kind of failure the backend reports.
const WHY_ZH = Object.freeze({
  not_found: '文件或文件夹不存在',
  not_a_folder: '不是文件夹',
  is_a_folder: '那里是文件夹，而不是文件',
  permission: '没有权限',
  busy: '正被其他程序使用',
  mount_point: '那里挂载着文件系统，不会动它',
  link: '路径上有链接：链接成环，或在不跟随链接的地方遇到链接',
  not_text: '路径中含有路径不能含有的字符（NUL）',
  outside_tree: '它会通向应留在其中的文件夹之外',
  no_space: '设备上没有剩余空间',
  read_only: '所在的文件系统是只读的',
  no_trash: '回收站不接收这个文件系统上的文件夹（可改为永久删除）',
  cancelled: '未完成就停止了',
  out_of_handles: '打开的文件过多，请再试一次',
  changed: '删除期间其中的内容有变动，请再试一次',
  invalid_path: '不是可以清理的路径',
  replaced: '那里现在已不是扫描到的那个文件夹，没有动它',
  moved: '处理期间它被移走了',
  in_trash: '它在回收站里（清空回收站即可腾出它占的空间）',
  still_there: '回收站说已移走，但它还在原处',
});
const WHY_EN = Object.freeze({
  not_found: 'no such file or folder',
  not_a_folder: 'not a folder',
  is_a_folder: 'a folder is there where a file was expected',
  permission: 'permission denied',
  busy: 'in use by another program',
  mount_point: 'a file system is mounted there; it is left alone',
  link: 'a link is in the way: a loop of links, or one where no link is followed',
  not_text: 'the path holds a character no path can hold (NUL)',
  outside_tree: 'it would lead outside the folder it must stay in',
  no_space: 'no space left on the device',
  read_only: 'on a read-only file system',
  no_trash: 'the Recycle Bin does not take folders from that file system (delete permanently instead)',
  cancelled: 'stopped before it was done',
  out_of_handles: 'too many files are open; try again',
  changed: 'its contents changed while it was being removed; try again',
  invalid_path: 'not a path that can be cleaned',
  replaced: 'another folder is there now than the one found; it was left alone',
  moved: 'it was moved away while it was being worked on',
  in_trash: 'it is in the Recycle Bin (emptying it frees its space)',
  still_there: 'the Recycle Bin reported it moved, but it is still there',
});

// Why a folder could not be put back, where a kind reads otherwise than for a clean.
const RESTORE_WHY_ZH = Object.freeze({
  not_found: '它已不在回收站里（回收站已清空，或已恢复过）',
  exists: '原位置已有同名的文件或文件夹，它仍留在回收站里',
  replaced: '回收站里的已不是当时移入的那个文件夹，没有动它',
  changed: '移入回收站后它有过变动，没有动它',
});
const RESTORE_WHY_EN = Object.freeze({
  not_found: 'it is no longer in the Recycle Bin (emptied, or restored already)',
  exists: 'something is at its old place already; it stays in the Recycle Bin',
  replaced: 'what is in the Recycle Bin is no longer the folder that was moved; it was left alone',
  changed: 'it changed in the Recycle Bin after it was moved; it was left alone',
});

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
    failureWhy: (p) => (Object.hasOwn(WHY_ZH, p.kind ?? '') ? WHY_ZH[p.kind] : ''),
    rowActions: '更多操作',
    reveal: '在文件管理器中显示',
    copyPath: '复制路径',
    pathCopied: '已复制路径',
    revealFailed: (p) => `无法打开文件管理器：${p.err}`,
    undo: '撤销',
    restoring: '正在恢复…',
    restoreDone: (p) => `已恢复 ${p.n} 个文件夹`,
    restorePartial: (p) => `已恢复 ${p.n} 个文件夹；${p.failed} 个未能恢复`,
    restoreNothing: '没有可以恢复的文件夹了',
    restoreFailed: (p) => `恢复出错：${p.err}`,
    restoreWhy: (p) => (Object.hasOwn(RESTORE_WHY_ZH, p.kind ?? '') ? RESTORE_WHY_ZH[p.kind] : ''),
    history: '历史',
    historyTitle: '清理历史',
    historyClose: '关闭',
    historyLoading: '正在读取…',
    historyEmpty: '还没有清理记录',
    historyLoadFailed: (p) => `无法读取清理历史：${p.err}`,
    historyTrash: '移到回收站',
    historyPermanent: '永久删除',
    historyFigures: (p) => `${p.n} 个文件夹 · ${p.size}`,
    historyLost: (p) => (p.n === p.total
      ? '都已无法恢复（已从回收站清空或有变动）'
      : `其中 ${p.n} / ${p.total} 个已无法恢复（已从回收站清空或有变动）`),
    historyGoneForGood: '永久删除的文件夹无法恢复',
    historyNotMoved: (p) => `另有 ${p.n} 个当时未能清理`,
    historyItems: '文件夹',
    historyItemLost: '无法恢复',
    historyItemFailed: '未能清理',
    historyMore: (p) => `……还有 ${p.n} 个`,
    restore: '恢复',
    purge: '立即腾出空间',
    purgeAsk: (p) => `从回收站永久删除其中 ${p.n} 个文件夹，腾出 ${p.size}？之后不能再恢复。`,
    purgeYes: '永久删除',
    purgeDone: (p) => `已腾出 ${p.size}（${p.n} 个文件夹）`,
    purgePartial: (p) => `已腾出 ${p.size}（${p.n} 个文件夹）；${p.failed} 个未能删除`,
    purgeFailed: (p) => `腾出空间出错：${p.err}`,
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
    failureWhy: (p) => (Object.hasOwn(WHY_EN, p.kind ?? '') ? WHY_EN[p.kind] : ''),
    rowActions: 'More actions',
    reveal: 'Show in file manager',
    copyPath: 'Copy path',
    pathCopied: 'Path copied',
    revealFailed: (p) => `Could not open the file manager: ${p.err}`,
    undo: 'Undo',
    restoring: 'Restoring…',
    restoreDone: (p) => `Restored ${folders(p.n)}`,
    restorePartial: (p) => `Restored ${folders(p.n)}; ${p.failed} could not be restored.`,
    restoreNothing: 'Nothing was left to restore',
    restoreFailed: (p) => `Restore error: ${p.err}`,
    restoreWhy: (p) => (Object.hasOwn(RESTORE_WHY_EN, p.kind ?? '') ? RESTORE_WHY_EN[p.kind] : ''),
    history: 'History',
    historyTitle: 'Clean history',
    historyClose: 'Close',
    historyLoading: 'Loading…',
    historyEmpty: 'Nothing cleaned yet',
    historyLoadFailed: (p) => `Could not read the history: ${p.err}`,
    historyTrash: 'Moved to the Recycle Bin',
    historyPermanent: 'Deleted permanently',
    historyFigures: (p) => `${folders(p.n)} · ${p.size}`,
    historyLost: (p) => (p.n === p.total
      ? `${p.total === 1 ? 'It can no longer' : 'None of them can'} be restored (emptied from the Recycle Bin or changed)`
      : `${p.n} of ${p.total} can no longer be restored (emptied from the Recycle Bin or changed)`),
    historyGoneForGood: 'Deleted permanently: cannot be restored',
    historyNotMoved: (p) => `${p.n} more could not be cleaned then`,
    historyItems: 'Folders',
    historyItemLost: 'cannot be restored',
    historyItemFailed: 'not cleaned',
    historyMore: (p) => `… and ${p.n} more`,
    restore: 'Restore',
    purge: 'Free the space now',
    purgeAsk: (p) => `Delete ${folders(p.n)} from the Recycle Bin for good, freeing ${p.size}? They cannot be restored afterwards.`,
    purgeYes: 'Delete for good',
    purgeDone: (p) => `Freed ${p.size} on disk (${folders(p.n)})`,
    purgePartial: (p) => `Freed ${p.size} on disk (${folders(p.n)}); ${p.failed} could not be removed.`,
    purgeFailed: (p) => `Could not free the space: ${p.err}`,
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
