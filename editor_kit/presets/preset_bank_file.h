// The user presets file: where it lives, reading it once when the editor opens,
// and writing the whole bank back after a save. Runs on the thread that opens
// the editor (load) and on the editor loop thread (save), under the bank's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor_kit/presets/preset_bank.h"
#include "platform/result.h"

namespace larkspur {

// <roaming data>/Kelvar/Larkspur/presets.json (roaming data: APPDATA when set; on
// Linux otherwise the user's data folder), or "kelvar_larkspur_presets.json" in
// the working folder when there is no such folder.
std::filesystem::path presets_path();

// The presets of the file, in file order. Never fails: a missing or unreadable
// file, invalid UTF-8 or any broken rule gives the empty list, quietly (the
// editor then opens with the factory presets only).
std::vector<Preset> load_preset_bank(const std::filesystem::path& path);

// The largest preset file that is read: far above any real bank (a preset is
// a few kilobytes). A larger file counts as unreadable, so none is written.
inline constexpr std::uint64_t kMaxPresetFileBytes = 16u << 20;

// How one save ended.
struct PresetSave {
    // The name stored, or why nothing was.
    Result<std::string> stored;
    // Another program held the lock: nothing was read or written and `bank` is
    // as it was, so the same save can be tried again.
    bool lock_held = false;
};

// One save as another instance may be saving at the same time: under an
// advisory lock on "<file>.lock" beside the file, taken without waiting, the
// file is read again, the preset (named by `choose_name` from the bank it is
// added to) is put into what the file holds, and the result is written
// atomically. `bank` becomes that result, so presets other instances saved
// appear too. A missing, empty or unreadable file adds the preset to `bank`
// itself (an unreadable one is kept aside first, as save_preset_bank does).
// presets.json as a link to a regular file of the user's is followed and its
// target replaced in its own folder; a link elsewhere and a read-only file are
// not written over: the save fails, and `bank` still gets the preset. A bank
// that would pass kMaxPresetFileBytes is not written, and `bank` is then what
// the file holds, without the preset.
PresetSave save_preset_to_file(std::vector<Preset>& bank,
                               const std::function<std::string(const std::vector<Preset>&)>& choose_name,
                               const PluginState& state, const std::filesystem::path& path);

// Rewrites the whole file atomically (a crash mid-save leaves the old file).
// A bank whose file would pass kMaxPresetFileBytes is refused, nothing written.
// Creates the folder when missing (an error there only makes the write fail).
// When the file on disk exists but cannot be read as a bank, it is first kept
// aside as "<name>.unreadable-<UTC time>" with one line on standard error, so no
// user preset is ever written over; when it cannot be kept aside nothing is
// written and the error is returned.
Result<void> save_preset_bank(const std::vector<Preset>& bank, const std::filesystem::path& path);

// The name an unreadable bank file is kept under, for a time in ms since the
// Unix epoch: "presets.json" -> "presets.json.unreadable-20261221T192209Z".
std::filesystem::path unreadable_bank_path(const std::filesystem::path& path, std::uint64_t unix_ms);

} // namespace larkspur
