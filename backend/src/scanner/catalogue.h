// The fixed tables that decide what the scanner reports: target folder names,
// project markers and artifact extensions. Read-only; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornix {

inline constexpr std::array<std::string_view, 21> kDefaultTargets = {
    "node_modules", "target",      "__pycache__", ".pytest_cache", ".mypy_cache", ".ruff_cache",
    "dist",         "build",       ".next",       ".nuxt",         ".turbo",      ".parcel-cache",
    ".vite",        ".svelte-kit", "out",         ".gradle",       ".venv",       "venv",
    ".cache",       "coverage",    ".angular",
};

// Probed in this order; the first one present ends the probing.
inline constexpr std::array<std::string_view, 14> kProjectMarkers = {
    ".git",          "package.json",     "Cargo.toml",      "pyproject.toml",
    "setup.py",      "requirements.txt", "go.mod",          "pom.xml",
    "build.gradle",  "build.gradle.kts", "settings.gradle", "settings.gradle.kts",
    "composer.json", "Gemfile",
};

inline constexpr std::array<std::string_view, 8> kArtifactExtensions = {
    "apk", "aab", "ipa", "msi", "dmg", "deb", "rpm", "appimage",
};

// What shows that the tool which writes a found folder is there.
enum class Evidence : uint8_t {
  kBeside,         // an entry `name` beside the folder (links followed)
  kInside,         // a file `name` inside the folder
  kCacheDirTag,    // a file `name` inside that starts with kCacheDirSignature
  kOnlyExtension,  // files whose names end in `name` inside, and nothing else
};

struct ConfirmRule {
  std::string_view folder;  // the found folder's name; "*" for any
  Evidence evidence;
  std::string_view name;
};

// The standard mark of a cache directory (bford.info/cachedir).
inline constexpr std::string_view kCacheDirSignature =
    "Signature: 8a477f597d28d172789f06886806bc55";

// One line per rule; a folder is confirmed when any of its rules holds.
inline constexpr ConfirmRule kConfirmRules[] = {
    {"*", Evidence::kCacheDirTag, "CACHEDIR.TAG"},  // Cargo, pytest, mypy, ruff
    {".venv", Evidence::kInside, "pyvenv.cfg"},
    {"venv", Evidence::kInside, "pyvenv.cfg"},
    {"__pycache__", Evidence::kOnlyExtension, ".pyc"},
    {"node_modules", Evidence::kBeside, "package.json"},
    {".next", Evidence::kBeside, "package.json"},
    {".nuxt", Evidence::kBeside, "package.json"},
    {".svelte-kit", Evidence::kBeside, "package.json"},
    {".angular", Evidence::kBeside, "package.json"},
    {".turbo", Evidence::kBeside, "package.json"},
    {".parcel-cache", Evidence::kBeside, "package.json"},
    {".vite", Evidence::kBeside, "package.json"},
    {"dist", Evidence::kBeside, "package.json"},
    {"dist", Evidence::kBeside, "pyproject.toml"},
    {"dist", Evidence::kBeside, "setup.py"},
    {"out", Evidence::kBeside, "package.json"},
    {"coverage", Evidence::kBeside, "package.json"},
    {"target", Evidence::kBeside, "Cargo.toml"},
    {"target", Evidence::kBeside, "pom.xml"},
    {"target", Evidence::kBeside, "build.sbt"},
    {".gradle", Evidence::kBeside, "build.gradle"},
    {".gradle", Evidence::kBeside, "build.gradle.kts"},
    {".gradle", Evidence::kBeside, "settings.gradle"},
    {".gradle", Evidence::kBeside, "settings.gradle.kts"},
    {"build", Evidence::kBeside, "build.gradle"},
    {"build", Evidence::kBeside, "build.gradle.kts"},
    {"build", Evidence::kBeside, "settings.gradle"},
    {"build", Evidence::kBeside, "settings.gradle.kts"},
    {"build", Evidence::kBeside, "package.json"},
    {"build", Evidence::kBeside, "setup.py"},
    {"build", Evidence::kBeside, "pyproject.toml"},
    {"build", Evidence::kBeside, "CMakeLists.txt"},
};

// A fresh, owned copy of the default target names in catalogue order.
std::vector<std::string> DefaultTargets();

// True when some entry of `targets` equals `name` byte for byte.
bool IsTarget(std::string_view name, const std::vector<std::string>& targets);

// True when the folder name `name` (raw bytes, matched as its UTF-8 text)
// is one of `targets`.
bool MatchesTarget(std::string_view name, const std::vector<std::string>& targets);

// True when the (already lower-cased) extension is an artifact extension.
bool IsArtifactExtension(std::string_view lowered_extension);

// True when `file_name` (raw bytes) has an artifact extension: the text after
// the last '.', unless that dot is the first character, lower-cased by the
// full Unicode rules.
bool HasArtifactExtension(std::string_view file_name);

}  // namespace vornix
