// Every text vornix-cli shows people, in each language it speaks. `invoke`
// uses none of them: its texts are the backend's own, for programs.
#pragma once

#include <cstdint>
#include <string>

#include "cli/lang.h"

namespace vornix::cli {

enum class AgeUnit { kMinute, kHour, kDay, kMonth, kYear };

// Counts arrive as numbers and as their text with grouped digits.
struct Texts {
  // Progress line.
  std::string (*discovering)(const std::string& checked, const std::string& found);
  const char* measuring;
  const char* cleaning;

  // Ages.
  const char* just_now;
  std::string (*ago)(int64_t n, AgeUnit unit);

  // The scan table.
  std::string (*worked_on)(const std::string& age);
  const char* tag_tracked;
  const char* tag_unconfirmed;
  const char* tag_not_target;
  const char* tag_tracking_unknown;
  std::string (*tag_artifacts)(const std::string& names);
  std::string (*total)(uint64_t n, const std::string& count, const std::string& size);
  const char* unlisted_head;
  const char* unread_head;

  // Why something failed, by kind (core/status.h).
  const char* why_not_found;
  const char* why_not_a_directory;
  const char* why_permission;
  const char* why_busy;
  const char* why_read_only;
  const char* why_no_space;
  const char* why_changed;
  const char* why_invalid;
  const char* why_mount_point;
  const char* why_trash_unavailable;
  const char* why_still_there;
  const char* why_replaced;
  const char* why_in_trash;
  const char* why_is_a_directory;
  const char* why_link;
  const char* why_not_text;
  const char* why_outside_tree;
  const char* why_cancelled;
  const char* why_out_of_handles;
  const char* why_moved;
  const char* why_exists;
  const char* why_not_in_trash;

  // Failures and stops.
  std::string (*cannot_scan)(const std::string& root, const std::string& why);
  std::string (*failed)(const std::string& path, const std::string& why);
  const char* stopped;
  const char* worker_left;  // a scan's worker stuck in the kernel was left behind
  std::string (*stopped_left)(uint64_t n, const std::string& count);

  // clean: what it refuses before anything moves.
  std::string (*refusing)(const std::string& path, const std::string& why);
  const char* why_tracked;
  std::string (*why_installers)(const std::string& names);
  const char* reasons_joint;  // between two reasons
  std::string (*why_tracking_unknown)(const std::string& error);
  std::string (*why_not_target)(const std::string& name);
  const char* nothing_cleaned_force;
  const char* needs_yes;

  // clean: asking, and what was done.
  std::string (*ask_trash)(uint64_t n, const std::string& count);
  std::string (*ask_permanent)(uint64_t n, const std::string& count);
  const char* nothing_cleaned;
  // Sizes on the disk: what the Trash holds now, what was given back.
  std::string (*moved)(uint64_t n, const std::string& count, const std::string& size);
  std::string (*freed)(uint64_t n, const std::string& count, const std::string& size);
  // After a move to the Trash, real or dry: nothing is given back yet.
  const char* trash_keeps_space;

  // clean --dry-run.
  std::string (*would_trash)(uint64_t n, const std::string& count, const std::string& size);
  std::string (*would_delete)(uint64_t n, const std::string& count, const std::string& size);
  std::string (*would_fail)(const std::string& path, const std::string& why);
  const char* touched_nothing;

  // The history of cleans.
  std::string (*not_recorded)(const std::string& why);
  std::string (*cannot_read_history)(const std::string& why);
  std::string (*skipped_lines)(uint64_t n, const std::string& count, const std::string& file);
  const char* no_history;
  // The table's heads: ID, when, mode, folders, space, restorable.
  const char* head_id;
  const char* head_when;
  const char* head_mode;
  const char* head_folders;
  const char* head_space;
  const char* head_restorable;
  const char* mode_trash;
  const char* mode_permanent;
  std::string (*unknown_clean)(const std::string& id);
  std::string (*not_of_clean)(const std::string& path, const std::string& id);
  const char* no_clean_yet;
  std::string (*restored)(uint64_t n, const std::string& count);
  std::string (*ask_purge)(uint64_t n, const std::string& count);
  const char* needs_yes_purge;
  const char* nothing_purged;
  std::string (*purged)(uint64_t n, const std::string& count, const std::string& size);

  // Usage.
  std::string (*unknown_option)(const std::string& option);
  std::string (*unknown_command)(const std::string& command);
  const char* no_command;
  const char* scan_needs_root;
  const char* scan_one_root;
  const char* clean_needs_path;
  const char* purge_needs_id;
  std::string (*takes_no_arguments)(const std::string& command);
  const char* older_than_needs_days;
  const char* min_size_needs_size;
  const char* targets_needs_names;
  const char* color_needs_when;
  std::string (*also_a_name)(const std::string& arg);
  std::string (*try_help)(const std::string& command);
  const char* invoke_needs_command;
  const char* invoke_too_many;
  const char* args_not_object;
  std::string (*cannot_write)(const std::string& why);
};

const Texts& TextsFor(Lang lang);

// Whether `answer` to a question is yes, in either language.
bool IsYes(const std::string& answer);

}  // namespace vornix::cli
