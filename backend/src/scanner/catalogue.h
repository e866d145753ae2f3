// The fixed tables that decide what the scanner reports: target folder names,
// project markers and artifact extensions. Read-only; any thread.
#pragma once

#include <array>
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

// A fresh, owned copy of the default target names in catalogue order.
std::vector<std::string> DefaultTargets();

// True when some entry of `targets` equals `name` byte for byte.
bool IsTarget(std::string_view name, const std::vector<std::string>& targets);

// True when the (already lower-cased) extension is an artifact extension.
bool IsArtifactExtension(std::string_view lowered_extension);

// True when `file_name` (raw bytes) has an artifact extension: the text after
// the last '.', unless that dot is the first character, lower-cased by the
// full Unicode rules.
bool HasArtifactExtension(std::string_view file_name);

}  // namespace vornix
