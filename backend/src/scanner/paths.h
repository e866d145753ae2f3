// Path text helpers. Paths are '/'-separated byte strings; a root keeps its
// text exactly as the user gave it. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// Appends '/' and `name` to `path`, without the '/' when `path` already ends in one.
void AppendComponent(std::string* path, std::string_view name);
std::string JoinPath(std::string_view parent, std::string_view name);

// True when the components of `root` are a leading run of those of `path`;
// repeated and trailing separators and "." components are ignored. The root lies under itself.
bool LiesUnder(std::string_view path, std::string_view root);

// What remains of `path` after the components of `root`, without leading
// separators and "." components; empty for the root itself. `path` must lie under `root`.
std::string_view RelativePath(std::string_view path, std::string_view root);

// The last component, ignoring trailing separators; empty when there is none ("/").
std::string_view LastComponent(std::string_view path);

// The name of the folder a path leads to, ignoring "." components; empty when
// the text names none ("/", ".", a last "..").
std::string_view FolderName(std::string_view path);

// The parent path, without trailing separators (but "/" for a top-level
// entry); nullopt for "/" and for a single relative component.
std::optional<std::string_view> ParentPath(std::string_view path);

}  // namespace vornix
