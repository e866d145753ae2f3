/*
 * Holds the command line's help in English and Chinese and prints it, whole or in part. A constant
 * table keeps one entry per command, with the empty name standing for the program as a whole; a
 * linear look-up finds the entry and the language picks one of its two texts. A help request
 * writes the chosen text to stdout and yields 0. A usage error cuts the opening usage lines out of
 * the same text, writes them to stderr between the message and a pointer to the help, and yields
 * 2. Both therefore depend on how the texts are laid out.
 */
#include "cli/usage.h"

#include <cstdio>

#include "cli/texts.h"

namespace vornix::cli {
namespace {

// One command's help in both languages. The entries are filled by position, so the order of the
// three fields is part of the table's format: swapping the last two would compile and show each
// reader the other language. The pointers lead to string literals, which live as long as the
// program, so nothing owns or frees them.
struct Help {
  // The exact, case-sensitive word to match. It must not be null, because the look-up compares it
  // as a C string; the program's own entry uses "" instead.
  const char* command;
  // Also the text for every language value other than kZh. It must open with its usage lines and
  // then a blank line, since a usage error prints just the part before that blank line.
  const char* en;
  // Follows the same layout as the English text. A null here would make HelpText return null for a
  // command that does exist, which its callers read as an unknown command.
  const char* zh;
};

// Adjacent literals join into one string, so only the comma after a text's last line separates
// English from Chinese. Without it both would run together in the English field and the Chinese
// one would be null, with no compile error. Each text ends in a newline because nothing adds one
// on printing, and a '%' needs no doubling because the texts are never used as a format. A new
// command needs its own entry here and a line in both lists of the "" entry. Order matters only
// between equal names, where the first wins.
const Help kHelp[] = {
    {"",
     "usage: vornix-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
     "       vornix-cli help [COMMAND] | --help | --version\n"
     "\n"
     "Finds the folders that tools can regenerate (node_modules, target, dist,\n"
     "__pycache__, .venv, ...) and moves them to the Trash or deletes them.\n"
     "\n"
     "Commands:\n"
     "  scan ROOT       find regenerable folders below ROOT, by project, largest first\n"
     "  clean PATH...   move folders to the Trash (or delete them with --permanent)\n"
     "  targets         the folder names a scan looks for\n"
     "  history         the cleans done so far, newest first\n"
     "  restore [ID]    put a clean's folders back from the Trash (the latest: --last)\n"
     "  purge ID        delete a clean's folders from the Trash for good\n"
     "  invoke COMMAND  run a window command with JSON arguments (for programs)\n"
     "  help [COMMAND]  this help, or a command's\n"
     "\n"
     "Options:\n"
     "  -h, --help      show help; after a command, that command's\n"
     "  --version       show the version\n"
     "\n"
     "Exit status: 0 done, 1 the work or a path failed, 2 usage error,\n"
     "130 interrupted.\n"
     "See vornix-cli(1) for more.\n",
     "用法：vornix-cli 命令 [选项] [参数]\n"
     "      vornix-cli help [命令] | --help | --version\n"
     "\n"
     "找出工具能重新生成的文件夹（node_modules、target、dist、__pycache__、\n"
     ".venv 等），把它们移到回收站或直接删除。\n"
     "\n"
     "命令：\n"
     "  scan ROOT       查找 ROOT 下可重新生成的文件夹，按项目分组，大的在前\n"
     "  clean PATH...   把文件夹移到回收站（加 --permanent 则直接删除）\n"
     "  targets         扫描默认查找的文件夹名称\n"
     "  history         已做过的清理，新的在前\n"
     "  restore [ID]    把一次清理的文件夹从回收站放回原处（最近一次：--last）\n"
     "  purge ID        把一次清理的文件夹从回收站永久删除\n"
     "  invoke COMMAND  用 JSON 参数运行窗口的命令（供程序使用）\n"
     "  help [COMMAND]  显示本帮助，或某个命令的帮助\n"
     "\n"
     "选项：\n"
     "  -h, --help      显示帮助；放在命令后面则显示该命令的帮助\n"
     "  --version       显示版本\n"
     "\n"
     "退出状态：0 完成，1 工作或某个路径失败，2 用法错误，130 被中断。\n"
     "详见 vornix-cli(1)。\n"},
    {"scan",
     "usage: vornix-cli scan ROOT [--targets a,b,...] [--older-than DAYS]\n"
     "                            [--min-size SIZE] [--apparent-size] [--json]\n"
     "                            [--color=WHEN]\n"
     "\n"
     "Finds regenerable folders below ROOT and shows them grouped by project,\n"
     "largest first, with when each project was last worked on. Sizes are the space\n"
     "on the disk, as du counts it. A folder is tagged [tracked by git] when git\n"
     "tracks files inside it, [unconfirmed] when only its name says a tool made it,\n"
     "and [artifacts: ...] when installers or release files sit inside. What a Trash\n"
     "holds is never listed.\n"
     "\n"
     "Options:\n"
     "  --targets a,b,...  look for these folder names instead of the default ones\n"
     "                     (see 'vornix-cli targets')\n"
     "  --older-than DAYS  only folders whose project is untouched for DAYS days\n"
     "                     or more\n"
     "  --min-size SIZE    only folders of at least SIZE (500M, 2G; K, M, G and T are\n"
     "                     powers of 1024)\n"
     "  --apparent-size    show the files' lengths instead of the space on the disk\n"
     "  --json             print the scan report as JSON instead\n"
     "  --color=WHEN       colour: auto (on a terminal, unless NO_COLOR is set),\n"
     "                     always, never\n"
     "  -h, --help         show this help\n",
     "用法：vornix-cli scan ROOT [--targets a,b,...] [--older-than DAYS]\n"
     "                          [--min-size SIZE] [--apparent-size] [--json]\n"
     "                          [--color=WHEN]\n"
     "\n"
     "查找 ROOT 下可重新生成的文件夹，按项目分组显示，大的在前，并注明每个项目最后\n"
     "修改的时间。大小是占用的磁盘空间，与 du 的算法相同。git 跟踪着其中文件的文件夹\n"
     "标为 [含 git 跟踪的文件]，只凭名称判断的标为 [未确认]，里面有安装包或发布文件\n"
     "的标为 [含安装包：...]。回收站里的东西从不列出。\n"
     "\n"
     "选项：\n"
     "  --targets a,b,...  查找这些文件夹名称，代替默认的名称\n"
     "                     （见 'vornix-cli targets'）\n"
     "  --older-than DAYS  只列出项目至少 DAYS 天没有改动的文件夹\n"
     "  --min-size SIZE    只列出至少 SIZE 大的文件夹（500M、2G；K、M、G、T 按\n"
     "                     1024 进位）\n"
     "  --apparent-size    显示文件的长度，而不是占用的磁盘空间\n"
     "  --json             改为输出 JSON 格式的扫描报告\n"
     "  --color=WHEN       颜色：auto（在终端上且没有设置 NO_COLOR 时）、always、never\n"
     "  -h, --help         显示本帮助\n"},
    {"clean",
     "usage: vornix-cli clean [--permanent] [--yes] [--force] [--dry-run] [--json]\n"
     "                        [--color=WHEN] [--] PATH...\n"
     "\n"
     "Moves each PATH to the Trash, or deletes it for good with --permanent. Links\n"
     "are never followed and nothing but the given paths is touched. Asks first on\n"
     "a terminal. Before anything moves, refuses every path git tracks files in or\n"
     "whose name is not one a scan looks for, unless --force is given. Says the space\n"
     "given back on the disk; what goes to the Trash gives its space back only when\n"
     "the Trash is emptied. A path in a Trash is never touched.\n"
     "\n"
     "Options:\n"
     "  --permanent   delete for good instead of moving to the Trash\n"
     "  --yes         do not ask (needed when stdin is not a terminal)\n"
     "  --force       clean folders git tracks files in, or of other names, too\n"
     "  --dry-run     show what would go and the space it frees; touch nothing\n"
     "  --json        print the report as JSON, as 'vornix-cli invoke delete_dirs'\n"
     "                does\n"
     "  --color=WHEN  colour: auto (on a terminal, unless NO_COLOR is set),\n"
     "                always, never\n"
     "  --            end of options: every later argument is a PATH\n"
     "  -h, --help    show this help\n"
     "\n"
     "Exit status: 0 done, 1 a path failed or nothing was cleaned, 2 usage error,\n"
     "130 interrupted (the folder in hand is finished first).\n",
     "用法：vornix-cli clean [--permanent] [--yes] [--force] [--dry-run] [--json]\n"
     "                       [--color=WHEN] [--] PATH...\n"
     "\n"
     "把每个 PATH 移到回收站，加 --permanent 则永久删除。从不跟随符号链接，只处理\n"
     "给出的路径。在终端上会先询问。动手之前，会拒绝所有含 git 跟踪的文件、或名称\n"
     "不是扫描所查找名称的路径，除非加了 --force。会说明腾出了多少磁盘空间；移到\n"
     "回收站的文件夹要等清空回收站后才腾出空间。回收站里的路径从不处理。\n"
     "\n"
     "选项：\n"
     "  --permanent   永久删除，不进回收站\n"
     "  --yes         不询问（标准输入不是终端时必须加）\n"
     "  --force       含 git 跟踪的文件或名称不符的文件夹也清理\n"
     "  --dry-run     只显示会清理什么、能腾出多少空间，不做任何改动\n"
     "  --json        输出 JSON 格式的报告，与 'vornix-cli invoke delete_dirs' 相同\n"
     "  --color=WHEN  颜色：auto（在终端上且没有设置 NO_COLOR 时）、always、never\n"
     "  --            选项到此为止：后面的参数都是 PATH\n"
     "  -h, --help    显示本帮助\n"
     "\n"
     "退出状态：0 完成，1 有路径失败或没有清理，2 用法错误，130 被中断（手上的文件夹\n"
     "会先处理完）。\n"},
    {"targets",
     "usage: vornix-cli targets\n"
     "\n"
     "Prints the folder names a scan looks for by default, one a line.\n",
     "用法：vornix-cli targets\n"
     "\n"
     "每行一个，列出扫描默认查找的文件夹名称。\n"},
    {"history",
     "usage: vornix-cli history [--json] [--color=WHEN]\n"
     "\n"
     "Shows the cleans done so far (by the window and by 'vornix-cli clean' alike),\n"
     "newest first: each clean's ID, when it was done, whether it went to the Trash or\n"
     "was permanent, how many folders it removed, the space they took, and how many\n"
     "of them are still in the Trash as it left them (those 'restore' can put back).\n"
     "The last 1,000 cleans are kept, in $XDG_STATE_HOME/vornix/history.jsonl\n"
     "(~/.local/state/vornix/history.jsonl); a line there that holds no clean is\n"
     "skipped, and said on stderr.\n"
     "\n"
     "Options:\n"
     "  --json        print the history as JSON, as 'vornix-cli invoke history' does\n"
     "  --color=WHEN  colour: auto (on a terminal, unless NO_COLOR is set),\n"
     "                always, never\n"
     "  -h, --help    show this help\n",
     "用法：vornix-cli history [--json] [--color=WHEN]\n"
     "\n"
     "显示已做过的清理（窗口和 'vornix-cli clean' 做的都在内），新的在前：每次清理的\n"
     "ID、时间、是移到回收站还是永久删除、删除了多少个文件夹、它们占的空间，以及其中\n"
     "还有多少个原样留在回收站里（即 'restore' 能放回原处的）。保留最近 1,000 次清理，\n"
     "存放在 $XDG_STATE_HOME/vornix/history.jsonl（~/.local/state/vornix/history.jsonl）；\n"
     "其中无法读取的行会被跳过，并在标准错误上说明。\n"
     "\n"
     "选项：\n"
     "  --json        输出 JSON 格式的历史，与 'vornix-cli invoke history' 相同\n"
     "  --color=WHEN  颜色：auto（在终端上且没有设置 NO_COLOR 时）、always、never\n"
     "  -h, --help    显示本帮助\n"},
    {"restore",
     "usage: vornix-cli restore [ID | --last] [--json] [--color=WHEN] [--] [PATH...]\n"
     "\n"
     "Puts the folders that the clean ID moved to the Trash back where they were\n"
     "(without ID, or with --last, the latest clean's), or only its PATHs (as the\n"
     "clean was given them). Each goes back by a rename on its own file system, never\n"
     "copied and never replacing anything: a folder whose path is taken again, whose\n"
     "parent folder is gone, or that is no longer in the Trash as the clean left it\n"
     "(emptied, or another item under its name) fails with the reason, and nothing of\n"
     "it moves.\n"
     "\n"
     "Options:\n"
     "  --last        the latest clean; every argument is then a PATH\n"
     "  --json        print the report as JSON, as 'vornix-cli invoke restore' does\n"
     "  --color=WHEN  colour: auto (on a terminal, unless NO_COLOR is set),\n"
     "                always, never\n"
     "  --            end of options: every later argument is the ID or a PATH\n"
     "  -h, --help    show this help\n"
     "\n"
     "Exit status: 0 done, 1 a folder failed, 2 usage error (an unknown ID, or a PATH\n"
     "not of that clean), 130 interrupted.\n",
     "用法：vornix-cli restore [ID | --last] [--json] [--color=WHEN] [--] [PATH...]\n"
     "\n"
     "把清理 ID 移到回收站的文件夹放回原处（不给 ID 或加 --last 时，是最近一次清理的），\n"
     "或只放回其中的 PATH（按清理时给出的路径）。每个文件夹在它自己的文件系统上改名\n"
     "放回，从不复制，也从不替换任何东西：原路径又被占用、上级文件夹已不在、或已不是\n"
     "清理时留在回收站里的样子（已清空，或同名的是另一个）的文件夹会失败并说明原因，\n"
     "它的任何部分都不会移动。\n"
     "\n"
     "选项：\n"
     "  --last        最近一次清理；这时所有参数都是 PATH\n"
     "  --json        输出 JSON 格式的报告，与 'vornix-cli invoke restore' 相同\n"
     "  --color=WHEN  颜色：auto（在终端上且没有设置 NO_COLOR 时）、always、never\n"
     "  --            选项到此为止：后面的参数是 ID 或 PATH\n"
     "  -h, --help    显示本帮助\n"
     "\n"
     "退出状态：0 完成，1 有文件夹失败，2 用法错误（未知的 ID，或不属于那次清理的\n"
     "PATH），130 被中断。\n"},
    {"purge",
     "usage: vornix-cli purge [--yes] [--json] [--color=WHEN] [--] ID [PATH...]\n"
     "\n"
     "Deletes the folders that the clean ID moved to the Trash (or only its PATHs)\n"
     "from the Trash for good, with their trash info, giving their space back. Only\n"
     "what is still in the Trash as the clean left it goes. Asks first on a terminal.\n"
     "\n"
     "Options:\n"
     "  --yes         do not ask (needed when stdin is not a terminal)\n"
     "  --json        print the report as JSON, as 'vornix-cli invoke purge' does\n"
     "  --color=WHEN  colour: auto (on a terminal, unless NO_COLOR is set),\n"
     "                always, never\n"
     "  --            end of options: every later argument is the ID or a PATH\n"
     "  -h, --help    show this help\n"
     "\n"
     "Exit status: 0 done, 1 a folder failed or nothing was deleted, 2 usage error\n"
     "(an unknown ID, or a PATH not of that clean), 130 interrupted.\n",
     "用法：vornix-cli purge [--yes] [--json] [--color=WHEN] [--] ID [PATH...]\n"
     "\n"
     "把清理 ID 移到回收站的文件夹（或只是其中的 PATH）连同回收站信息从回收站永久\n"
     "删除，腾出它们占的空间。只删除仍原样留在回收站里的。在终端上会先询问。\n"
     "\n"
     "选项：\n"
     "  --yes         不询问（标准输入不是终端时必须加）\n"
     "  --json        输出 JSON 格式的报告，与 'vornix-cli invoke purge' 相同\n"
     "  --color=WHEN  颜色：auto（在终端上且没有设置 NO_COLOR 时）、always、never\n"
     "  --            选项到此为止：后面的参数是 ID 或 PATH\n"
     "  -h, --help    显示本帮助\n"
     "\n"
     "退出状态：0 完成，1 有文件夹失败或没有删除，2 用法错误（未知的 ID，或不属于\n"
     "那次清理的 PATH），130 被中断。\n"},
    {"invoke",
     "usage: vornix-cli invoke COMMAND [ARGS_JSON] [--events]\n"
     "\n"
     "Runs a window command (scan, delete_dirs, default_targets, reveal, cancel,\n"
     "history, restore, purge) with the JSON object ARGS_JSON (default {}). The\n"
     "result JSON is the last line of stdout; an error text goes to stderr (exit\n"
     "status 1). Texts are the backend's own, untranslated: this command is for\n"
     "programs.\n"
     "\n"
     "Options:\n"
     "  --events    write each progress event first, one JSON line\n"
     "              {\"event\":NAME,\"payload\":PROGRESS} each\n"
     "  -h, --help  show this help\n",
     "用法：vornix-cli invoke COMMAND [ARGS_JSON] [--events]\n"
     "\n"
     "用 JSON 对象 ARGS_JSON（默认 {}）运行窗口的命令（scan、delete_dirs、\n"
     "default_targets、reveal、cancel、history、restore、purge）。结果 JSON 是标准\n"
     "输出的最后一行；出错时文字写到标准错误（退出状态 1）。文字是后端原样的文字，\n"
     "不翻译：这个命令供程序使用。\n"
     "\n"
     "选项：\n"
     "  --events    先输出每个进度事件，每个一行 JSON\n"
     "              {\"event\":NAME,\"payload\":PROGRESS}\n"
     "  -h, --help  显示本帮助\n"},
};

// Compares the name with each entry in turn, which is enough for a table this short. The result
// points into the table itself, so it stays valid for the whole run; null means that no entry has
// exactly this name.
const Help* Find(std::string_view command) {
  // The loop variable has to be a reference: with a copy, the address returned below would be that
  // of a local gone by the time the caller used it.
  for (const Help& h : kHelp) {
    // Compares lengths as well as bytes, so "scan" matches while "sca", "scans" and "Scan" do not.
    // An empty view equals the "" entry and so finds the program's own help. The view needs no
    // terminating NUL.
    if (command == h.command) return &h;
  }
  return nullptr;
}

}  // namespace

// The caller gets a pointer to a literal and must neither free nor keep a copy of it for safety.
// Null is the only sign of an unknown command, so whoever passes a name that was not checked has
// to test the result, as UsageError does.
const char* HelpText(std::string_view command, Lang lang) {
  const Help* h = Find(command);
  if (!h) return nullptr;
  // Chinese is the one special case and anything else falls back to English, so a further language
  // would read English here until it had a field and a branch of its own.
  return lang == Lang::kZh ? h->zh : h->en;
}

// Takes only names that the table holds, "" included: the text goes to the output call without a
// null test, and that call needs a real string. The 0 is meant as the exit status of a help
// request that was served.
int ShowHelp(std::string_view command, Lang lang) {
  // fputs writes the text as it stands and adds no newline, unlike puts, so the output ends with
  // the newline that closes the text.
  std::fputs(HelpText(command, lang), stdout);
  return 0;
}

// Builds the report in three parts: the message after the program's name, the usage lines, and the
// hint from try_help. An unknown command is allowed here, unlike in ShowHelp. The message should
// come without a closing newline, since the format supplies it.
int UsageError(Lang lang, std::string_view command, const std::string& message) {
  const Texts& t = TextsFor(lang);
  const char* help = HelpText(command, lang);
  // For a name not in the table the usage lines of the whole program stand in. The table has a ""
  // entry, so this second look-up cannot give null, and the view built next relies on that.
  if (!help) help = HelpText("", lang);
  const std::string_view text(help);
  // The usage lines end at the first blank line, which is the first pair of newlines. Adding 1
  // keeps the first newline of the pair and drops the second: for "targets" in English the pair
  // starts at offset 25, so 26 bytes are kept, "usage: vornix-cli targets" and its newline. In a
  // text without a blank line, npos + 1 would wrap to 0 and no usage would be shown at all.
  const std::string_view usage = text.substr(0, text.find("\n\n") + 1);
  // The usage part is a slice with no NUL at its end, so its length is passed as the precision,
  // which printf counts in bytes and takes as an int. No newline follows it in the format because
  // the slice brings its own. The message is passed as an argument, so a '%' typed by the user is
  // printed as it is. Chinese takes a full-width colon and no space. Strings made within the call
  // live until it returns, which keeps their c_str() pointers valid. Using stderr leaves stdout to
  // results that programs may read.
  std::fprintf(stderr, "vornix-cli%s%s\n%.*s%s\n", lang == Lang::kZh ? "：" : ": ", message.c_str(),
               static_cast<int>(usage.size()), usage.data(),
               t.try_help(std::string(command)).c_str());
  // The same number that the help texts promise under "Exit status" for a usage error; change them
  // together.
  return 2;
}

}  // namespace vornix::cli
