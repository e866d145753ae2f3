/*
 * Holds two constant tables of the same struct, one English and one Chinese, and the lookup that
 * picks one. Fixed texts are string literals; texts with values in them are lambdas that build a
 * new string, so each language sets its own word order and plurals. Callers take a table from
 * TextsFor and read or call its members. IsYes reads the answers to the [y/N] questions and takes
 * no language, so it accepts the yes of either one.
 */
#include "cli/texts.h"

namespace vornix::cli {
namespace {

// "1 folder", "2 folders": English counts.
std::string Folders(uint64_t n, const std::string& count) {
  // The number only picks the noun's form; the text is what gets printed. Folders(1, "1") gives "1
  // folder", Folders(0, "0") gives "0 folders", and Folders(1234, "1,234") gives "1,234 folders".
  // Both arguments must stand for the same count.
  return count + (n == 1 ? " folder" : " folders");
}

// Designated initializers must follow the order in which Texts declares its members. One left out
// compiles but is a null pointer, which callers would then print or call, so a new member needs an
// entry in both tables. The lambdas must capture nothing, or they would not convert to the plain
// function pointers the struct holds.
const Texts kEnglish = {
    .discovering =
        [](const std::string& checked, const std::string& found) {
          return "Discovering: " + checked + " folders checked, " + found + " found";
        },
    .measuring = "Measuring",
    .cleaning = "Cleaning",

    .just_now = "just now",
    .ago =
        [](int64_t n, AgeUnit unit) {
          // Indexed by the enum's value, so the order must match AgeUnit: kMinute is 0 and kYear
          // is 4. A unit added to the enum needs a word here and in the Chinese list, or the index
          // runs past the end.
          static const char* const kUnits[] = {"minute", "hour", "day", "month", "year"};
          // Only exactly 1 is singular: 1 with kDay gives "1 day ago", 3 with kMonth gives "3
          // months ago". The number is written without digit grouping.
          return std::to_string(n) + " " + kUnits[static_cast<int>(unit)] + (n == 1 ? "" : "s") +
                 " ago";
        },

    .worked_on = [](const std::string& age) { return "worked on " + age; },
    .tag_tracked = "[tracked by git]",
    .tag_unconfirmed = "[unconfirmed]",
    .tag_not_target = "[not a regenerated folder name]",
    .tag_tracking_unknown = "[git tracking unknown]",
    .tag_artifacts = [](const std::string& names) { return "[artifacts: " + names + "]"; },
    .total = [](uint64_t n, const std::string& count,
                const std::string& size) { return Folders(n, count) + ", " + size; },
    .unlisted_head = "Not listed: names that are not valid text (clean them by these paths):",
    .unread_head = "Not read in full (their sizes may be short):",

    .why_not_found = "no such file or folder",
    .why_not_a_directory = "not a folder",
    .why_permission = "permission denied",
    .why_busy = "in use by another program",
    .why_read_only = "on a read-only file system",
    .why_no_space = "no space left on the device",
    .why_changed = "its contents changed while it was being removed; try again",
    .why_invalid = "not a path that can be cleaned (empty, \"/\", or with \".\" or \"..\" in it)",
    .why_mount_point = "a file system is mounted there; it is left alone",
    .why_trash_unavailable =
        "the Trash does not take folders from this file system (--permanent deletes it instead)",
    .why_still_there = "the Trash reported it moved, but it is still there",
    .why_replaced = "another folder is there now than the one confirmed; it was left alone",
    .why_in_trash = "it is in the Trash (emptying the Trash frees its space)",
    .why_is_a_directory = "a folder is there where a file was expected",
    .why_link = "a link is in the way: a loop of links, or one where no link is followed",
    .why_not_text = "the path holds a character no path can hold (NUL)",
    .why_outside_tree = "it would lead outside the folder it must stay in",
    .why_cancelled = "stopped before it was done",
    .why_out_of_handles = "too many files are open; try again",
    .why_moved = "it was moved away while it was being worked on",
    .why_exists = "something is at its path again; it was left alone, and nothing was moved",
    .why_not_in_trash = "it is no longer in the Trash as the clean left it",

    .cannot_scan = [](const std::string& root,
                      const std::string& why) { return "Cannot scan " + root + ": " + why; },
    .failed = [](const std::string& path,
                 const std::string& why) { return "failed: " + path + ": " + why; },
    .stopped = "Stopped.",
    .worker_left =
        "A worker was stuck in the kernel (a file system that does not answer) and was left "
        "behind.",
    .stopped_left =
        [](uint64_t n, const std::string& count) {
          // Counts what was not reached, not what was done: with 2 left it reads "Stopped: 2
          // folders left untouched."
          return "Stopped: " + Folders(n, count) + " left untouched.";
        },

    .refusing = [](const std::string& path,
                   const std::string& why) { return "vornix-cli: refusing " + path + ": " + why; },
    .why_tracked = "git tracks files inside it",
    .why_installers =
        [](const std::string& names) { return "it holds installer or release files: " + names; },
    .reasons_joint = "; ",
    .why_tracking_unknown =
        [](const std::string& error) {
          // Like the other why_ texts, a clause with no capital and no full stop, since it is set
          // after a path and a colon or joined to another reason by reasons_joint. The error goes
          // last, so its own wording cannot break the sentence.
          return "whether git tracks files inside it cannot be told: " + error;
        },
    .why_not_target =
        [](const std::string& name) {
          // The quotes show where the name begins and ends, which matters for a name with spaces
          // in it.
          return "\"" + name + "\" is not a name of a folder that tools regenerate";
        },
    .nothing_cleaned_force = "Nothing was cleaned (--force cleans such folders anyway).",
    .needs_yes = "vornix-cli: refusing to clean without --yes when stdin is not a terminal",

    .ask_trash =
        [](uint64_t n, const std::string& count) {
          // Ends in a space and no newline, so the answer is typed on the same line. The capital N
          // marks no as the default, which holds because IsYes turns down an empty answer.
          return "Move " + Folders(n, count) + " to the Trash? [y/N] ";
        },
    .ask_permanent =
        [](uint64_t n, const std::string& count) {
          return "Permanently delete " + Folders(n, count) + "? [y/N] ";
        },
    .nothing_cleaned = "Nothing was cleaned.",
    .moved =
        [](uint64_t n, const std::string& count, const std::string& size) {
          // Says "Moved", not "Freed", because the Trash still holds the space. Two folders of
          // "1.5 GB" read "Moved 1.5 GB (2 folders) to the Trash".
          return "Moved " + size + " (" + Folders(n, count) + ") to the Trash";
        },
    .freed =
        [](uint64_t n, const std::string& count, const std::string& size) {
          // Claims space given back, so the size passed in has to be the one on the disk, not the
          // logical length.
          return "Freed " + size + " on disk (" + Folders(n, count) + ")";
        },
    .trash_keeps_space = "The space returns when the Trash is emptied.",

    .would_trash =
        [](uint64_t n, const std::string& count, const std::string& size) {
          // The size stands in brackets without "freeing", unlike would_delete, since a move to
          // the Trash gives nothing back yet.
          return "Would move " + Folders(n, count) + " (" + size + ") to the Trash:";
        },
    .would_delete =
        [](uint64_t n, const std::string& count, const std::string& size) {
          return "Would permanently delete " + Folders(n, count) + ", freeing " + size +
                 " on disk:";
        },
    .would_fail = [](const std::string& path,
                     const std::string& why) { return "would fail: " + path + ": " + why; },
    .touched_nothing = "Nothing was touched (--dry-run).",

    .not_recorded =
        [](const std::string& why) {
          // Names the consequence as well as the cause: restore works from the history, so a clean
          // missing there cannot be found by it.
          return "vornix-cli: the clean was not recorded in the history (restore will not find "
                 "it): " +
                 why;
        },
    .cannot_read_history =
        [](const std::string& why) {
          // Kept apart from no_history, so that a history that fails to load is not taken for an
          // empty one.
          return "vornix-cli: cannot read the history of cleans: " + why;
        },
    .skipped_lines =
        [](uint64_t n, const std::string& count, const std::string& file) {
          // Picks its own plural because Folders can only count folders.
          return "vornix-cli: skipped " + count + (n == 1 ? " line" : " lines") + " of " + file +
                 " that hold no clean";
        },
    .no_history = "No cleans recorded yet.",
    .head_id = "ID",
    .head_when = "WHEN",
    .head_mode = "MODE",
    .head_folders = "FOLDERS",
    .head_space = "SPACE",
    .head_restorable = "RESTORABLE",
    .mode_trash = "Trash",
    .mode_permanent = "permanent",
    .unknown_clean =
        [](const std::string& id) {
          // Has no "vornix-cli: " in front, unlike cannot_read_history above; code that prints it
          // must add the prefix if it wants one.
          return "no clean with ID " + id + " in the history (see 'vornix-cli history')";
        },
    .not_of_clean = [](const std::string& path,
                       const std::string& id) { return path + " is not a path of clean " + id; },
    .no_clean_yet = "no clean is recorded in the history yet",
    .restored =
        [](uint64_t n, const std::string& count) {
          // The number is used twice, for the noun and for the closing words: 1 gives "Put 1
          // folder back where it was", 2 gives "Put 2 folders back where they were".
          return "Put " + Folders(n, count) + " back where " + (n == 1 ? "it was" : "they were");
        },
    .ask_purge =
        [](uint64_t n, const std::string& count) {
          return "Delete " + Folders(n, count) + " in the Trash for good? [y/N] ";
        },
    .needs_yes_purge = "vornix-cli: refusing to purge without --yes when stdin is not a terminal",
    .nothing_purged = "Nothing was deleted.",
    .purged =
        [](uint64_t n, const std::string& count, const std::string& size) {
          // Here "freeing" is right, as deleting from the Trash is what returns the space.
          return "Deleted " + Folders(n, count) + " from the Trash for good, freeing " + size +
                 " on disk";
        },

    .unknown_option = [](const std::string& option) { return "unknown option " + option; },
    .unknown_command = [](const std::string& command) { return "unknown command " + command; },
    .no_command = "no command given",
    .scan_needs_root = "scan needs a ROOT folder",
    .scan_one_root = "scan takes one ROOT",
    .clean_needs_path = "clean needs at least one PATH",
    .purge_needs_id = "purge needs the ID of a clean (see 'vornix-cli history')",
    .takes_no_arguments =
        [](const std::string& command) { return command + " takes no arguments"; },
    .older_than_needs_days = "--older-than needs a number of days",
    .min_size_needs_size = "--min-size needs a size such as 500M or 2G",
    .targets_needs_names = "--targets needs a list of names",
    .color_needs_when = "--color takes auto, always or never",
    .also_a_name =
        [](const std::string& arg) {
          return arg + " is also a name in this folder; put -- before the paths";
        },
    .try_help =
        [](const std::string& command) {
          // The space after the command is added only when there is one: "scan" gives 'vornix-cli
          // scan --help' and an empty command gives 'vornix-cli --help', without a double space.
          return "Try 'vornix-cli " + command + (command.empty() ? "" : " ") + "--help'.";
        },
    .invoke_needs_command = "invoke needs a COMMAND",
    .invoke_too_many = "invoke takes COMMAND and at most one ARGS_JSON",
    .args_not_object = "ARGS_JSON must be a JSON object",
    .cannot_write =
        [](const std::string& why) { return "vornix-cli: cannot write the output: " + why; },
};

// Follows the same member order as the English table. Counts that English needs for plurals are
// left unnamed here, but the parameters must stay, or the lambdas would no longer match the
// pointer types. Options, command names and words such as ROOT and PATH stay untranslated, because
// they are what the user types or sees in the usage.
const Texts kChinese = {
    .discovering =
        [](const std::string& checked, const std::string& found) {
          return "正在查找：已查看 " + checked + " 个文件夹，找到 " + found + " 个";
        },
    .measuring = "正在测量",
    .cleaning = "正在清理",

    .just_now = "刚刚",
    .ago =
        [](int64_t n, AgeUnit unit) {
          // Same order as AgeUnit. The nouns have no plural, and months carry their measure word
          // in the list: 3 with kMonth gives "3 个月前".
          static const char* const kUnits[] = {"分钟", "小时", "天", "个月", "年"};
          return std::to_string(n) + " " + kUnits[static_cast<int>(unit)] + "前";
        },

    .worked_on = [](const std::string& age) { return "最后修改于 " + age; },
    .tag_tracked = "[含 git 跟踪的文件]",
    .tag_unconfirmed = "[未确认]",
    .tag_not_target = "[不是工具会重新生成的名称]",
    .tag_tracking_unknown = "[无法判断 git 跟踪]",
    .tag_artifacts = [](const std::string& names) { return "[含安装包：" + names + "]"; },
    .total = [](uint64_t, const std::string& count,
                const std::string& size) { return count + " 个文件夹，" + size; },
    .unlisted_head = "未列出：名称不是有效文本的文件夹（可按下面的路径清理）：",
    .unread_head = "未能完整读取（大小可能偏小）：",

    .why_not_found = "文件或文件夹不存在",
    .why_not_a_directory = "不是文件夹",
    .why_permission = "没有权限",
    .why_busy = "正被其他程序使用",
    .why_read_only = "所在的文件系统是只读的",
    .why_no_space = "设备上没有剩余空间",
    .why_changed = "删除期间其中的内容有变动，请再试一次",
    .why_invalid = "不是可以清理的路径（为空、是“/”，或含有“.”或“..”）",
    .why_mount_point = "那里挂载着文件系统，不会动它",
    .why_trash_unavailable = "回收站不接收这个文件系统上的文件夹（可用 --permanent 直接删除）",
    .why_still_there = "回收站说已移走，但它还在原处",
    .why_replaced = "那里现在已不是确认时的那个文件夹，没有动它",
    .why_in_trash = "它在回收站里（清空回收站即可腾出它占的空间）",
    .why_is_a_directory = "那里是文件夹，而不是文件",
    .why_link = "路径上有链接：链接成环，或在不跟随链接的地方遇到链接",
    .why_not_text = "路径中含有路径不能含有的字符（NUL）",
    .why_outside_tree = "它会通向应留在其中的文件夹之外",
    .why_cancelled = "未完成就停止了",
    .why_out_of_handles = "打开的文件过多，请再试一次",
    .why_moved = "处理期间它被移走了",
    .why_exists = "它原来的位置又有了东西；没有动它，也没有移动任何东西",
    .why_not_in_trash = "它已不在回收站里，或已不是清理时放进去的样子",

    .cannot_scan = [](const std::string& root,
                      const std::string& why) { return "无法扫描 " + root + "：" + why; },
    .failed = [](const std::string& path,
                 const std::string& why) { return "失败：" + path + "：" + why; },
    .stopped = "已停止。",
    .worker_left = "有一个工作线程卡在内核里（某个文件系统没有应答），已将其舍弃。",
    .stopped_left =
        [](uint64_t, const std::string& count) {
          return "已停止：还有 " + count + " 个文件夹未处理。";
        },

    .refusing = [](const std::string& path,
                   const std::string& why) { return "vornix-cli：不清理 " + path + "：" + why; },
    .why_tracked = "git 跟踪着其中的文件",
    .why_installers = [](const std::string& names) { return "其中有安装包或发布文件：" + names; },
    .reasons_joint = "；",
    .why_tracking_unknown =
        [](const std::string& error) { return "无法判断 git 是否跟踪其中的文件：" + error; },
    .why_not_target =
        [](const std::string& name) { return "“" + name + "”不是工具会重新生成的文件夹名称"; },
    .nothing_cleaned_force = "没有清理任何文件夹（加 --force 仍会清理这些文件夹）。",
    .needs_yes = "vornix-cli：标准输入不是终端时，不加 --yes 不会清理",

    .ask_trash =
        [](uint64_t, const std::string& count) {
          // The [y/N] hint stays in Latin letters, and IsYes takes "y" after this question just as
          // after the English one.
          return "把这 " + count + " 个文件夹移到回收站？[y/N] ";
        },
    .ask_permanent =
        [](uint64_t, const std::string& count) {
          return "永久删除这 " + count + " 个文件夹？[y/N] ";
        },
    .nothing_cleaned = "没有清理任何文件夹。",
    .moved =
        [](uint64_t, const std::string& count, const std::string& size) {
          // Puts the count before the size, the reverse of the English text. Callers pass both in
          // the same order for either language and need not know.
          return "已把 " + count + " 个文件夹（" + size + "）移到回收站";
        },
    .freed =
        [](uint64_t, const std::string& count, const std::string& size) {
          return "已释放磁盘空间 " + size + "（" + count + " 个文件夹）";
        },
    .trash_keeps_space = "清空回收站后才会腾出这些空间。",

    .would_trash =
        [](uint64_t, const std::string& count, const std::string& size) {
          return "将把 " + count + " 个文件夹（" + size + "）移到回收站：";
        },
    .would_delete =
        [](uint64_t, const std::string& count, const std::string& size) {
          return "将永久删除 " + count + " 个文件夹，释放磁盘空间 " + size + "：";
        },
    .would_fail = [](const std::string& path,
                     const std::string& why) { return "将会失败：" + path + "：" + why; },
    .touched_nothing = "没有改动任何文件（--dry-run）。",

    .not_recorded =
        [](const std::string& why) {
          return "vornix-cli：这次清理没有记入历史（restore 找不到它）：" + why;
        },
    .cannot_read_history =
        [](const std::string& why) { return "vornix-cli：无法读取清理历史：" + why; },
    .skipped_lines =
        [](uint64_t, const std::string& count, const std::string& file) {
          // The file comes before the count here, after it in English; only the parameter order is
          // shared.
          return "vornix-cli：跳过了 " + file + " 中 " + count + " 行无法读取的记录";
        },
    .no_history = "还没有清理记录。",
    .head_id = "ID",
    .head_when = "时间",
    .head_mode = "方式",
    .head_folders = "文件夹",
    .head_space = "空间",
    .head_restorable = "可恢复",
    .mode_trash = "回收站",
    .mode_permanent = "永久删除",
    .unknown_clean =
        [](const std::string& id) {
          return "历史中没有 ID 为 " + id + " 的清理（见 'vornix-cli history'）";
        },
    .not_of_clean = [](const std::string& path,
                       const std::string& id) { return path + " 不是清理 " + id + " 中的路径"; },
    .no_clean_yet = "历史中还没有清理记录",
    .restored = [](uint64_t,
                   const std::string& count) { return "已把 " + count + " 个文件夹恢复到原处"; },
    .ask_purge =
        [](uint64_t, const std::string& count) {
          return "把回收站里的这 " + count + " 个文件夹永久删除？[y/N] ";
        },
    .needs_yes_purge = "vornix-cli：标准输入不是终端时，不加 --yes 不会永久删除",
    .nothing_purged = "没有删除任何文件夹。",
    .purged =
        [](uint64_t, const std::string& count, const std::string& size) {
          return "已从回收站永久删除 " + count + " 个文件夹，释放磁盘空间 " + size;
        },

    .unknown_option = [](const std::string& option) { return "未知的选项 " + option; },
    .unknown_command = [](const std::string& command) { return "未知的命令 " + command; },
    .no_command = "没有给出命令",
    .scan_needs_root = "scan 需要一个 ROOT 文件夹",
    .scan_one_root = "scan 只接受一个 ROOT",
    .clean_needs_path = "clean 至少需要一个 PATH",
    .purge_needs_id = "purge 需要一次清理的 ID（见 'vornix-cli history'）",
    .takes_no_arguments = [](const std::string& command) { return command + " 不接受参数"; },
    .older_than_needs_days = "--older-than 需要一个天数",
    .min_size_needs_size = "--min-size 需要一个大小，例如 500M 或 2G",
    .targets_needs_names = "--targets 需要一串名称",
    .color_needs_when = "--color 只接受 auto、always 或 never",
    .also_a_name =
        [](const std::string& arg) { return arg + " 也是当前文件夹里的名称；请在路径前加上 --"; },
    .try_help =
        [](const std::string& command) {
          // The same guard against a double space as in the English text, with the command in
          // mid-sentence.
          return "运行 'vornix-cli " + command + (command.empty() ? "" : " ") +
                 "--help' 查看用法。";
        },
    .invoke_needs_command = "invoke 需要一个 COMMAND",
    .invoke_too_many = "invoke 只接受 COMMAND 和至多一个 ARGS_JSON",
    .args_not_object = "ARGS_JSON 必须是一个 JSON 对象",
    .cannot_write = [](const std::string& why) { return "vornix-cli：无法写出结果：" + why; },
};

}  // namespace

// Every language but kZh falls back to English, so a new Lang value shows English until it is
// given a case here. The tables last as long as the program, so the reference and the literals in
// it may be kept and are never freed.
const Texts& TextsFor(Lang lang) { return lang == Lang::kZh ? kChinese : kEnglish; }

bool IsYes(const std::string& answer) {
  // A carriage return counts as blank, so a line ending in CR LF still works once its newline is
  // gone. The newline itself is not in the set: pass the line without it, as std::getline delivers
  // it.
  const size_t start = answer.find_first_not_of(" \t\r");
  // An empty or blank answer is a no. The return also keeps npos away from substr, which would
  // throw.
  if (start == std::string::npos) return false;
  // The length is last + 1 - start. For "  Yes " the first letter is at 2 and the last at 4, so 3
  // characters are kept. The second search cannot fail, because the first one found a character.
  std::string word = answer.substr(start, answer.find_last_not_of(" \t\r") + 1 - start);
  // Lowers ASCII letters only, by their distance of 32: 'Y' is 89 and becomes 121, 'y'. The bytes
  // of a UTF-8 character lie outside A to Z, so "是" passes through unchanged, and the result does
  // not depend on the locale.
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // The whole word must match, so "yep" or "yes please" is a no: anything unclear leaves the
  // folders alone. "是" is compared byte by byte, so the answer must arrive in the encoding of this
  // literal.
  return word == "y" || word == "yes" || word == "是";
}

}  // namespace vornix::cli
