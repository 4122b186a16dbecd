/*
 * Loads the preset bank from disk and saves it without losing what the file held. Both kinds of
 * save turn the bank into text and check its size before touching the old file, then move an
 * unreadable file aside and write atomically. Saving a single preset also takes a lock beside the
 * file and reads the file again first, so that presets another instance saved meanwhile are kept.
 * Saving reports failures as errors, while loading turns them into an empty list.
 */
#include "editor_kit/presets/preset_bank_file.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/platform.h"

namespace larkspur {

namespace fs = std::filesystem;

namespace {

// Goes through UTF-8 because path.string() on Windows converts to the local code page, which
// cannot hold every name.
std::string path_text(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 1 March of year 0, so that a leap day comes last in its year. Unix day 0
    // becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1 January 1970.
    z += 719468;
    // Division truncates toward zero, so a negative z is shifted to round down: -1 gives era -1
    // and doe 146096, not a negative doe.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

// The file on disk holds something that is not a bank (and not nothing).
bool holds_unreadable_bank(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status) || fs::is_directory(status)) {
        return false; // a folder in the way makes the write itself fail
    }
    auto text = platform::read_file(path, kMaxPresetFileBytes);
    // A file that is there but cannot be read may still hold presets, so it counts as unreadable
    // and is moved rather than replaced.
    if (!text) {
        return true;
    }
    if (text->empty()) {
        return false; // nothing to lose
    }
    return !preset_bank_from_json(*text).ok();
}

Result<void> keep_unreadable_aside(const fs::path& path) {
    const fs::path base = unreadable_bank_path(path, platform::unix_time_ms());
    fs::path aside = base;
    std::error_code ec;
    // The stamp has whole seconds only, so a second file kept in the same second gets "-2", the
    // next "-3". symlink_status also counts a dangling link as a taken name.
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        std::string suffix = std::to_string(n);
        suffix.insert(suffix.begin(), '-');
        // Starts again from base, or the suffixes would pile up as "-2-3".
        aside = base;
        aside += suffix;
    }
    fs::rename(path, aside, ec);
    if (ec) {
        platform::write_stderr("[LarkspurNeo] preset bank file " + path_text(path) +
                               " cannot be read as presets and could not be kept aside as " +
                               path_text(aside) + " (" + ec.message() + "); it is left unchanged\n");
        return make_error("cannot keep the unreadable preset file " + path_text(path) +
                          " aside: " + ec.message());
    }
    platform::write_stderr("[LarkspurNeo] preset bank file " + path_text(path) +
                           " could not be read as presets; kept it as " + path_text(aside) +
                           " before saving a new one\n");
    return {};
}

} // namespace

fs::path presets_path() {
    if (auto roaming = platform::roaming_data_dir()) {
        return *roaming / "Kelvar" / "Larkspur" / "presets.json";
    }
    return fs::path("kelvar_larkspur_presets.json");
}

std::vector<Preset> load_preset_bank(const fs::path& path) {
    auto text = platform::read_file(path, kMaxPresetFileBytes);
    if (!text) {
        return {};
    }
    auto bank = preset_bank_from_json(*text);
    if (!bank) {
        return {};
    }
    return std::move(bank->presets);
}

namespace {

// A bank text past what load_preset_bank reads would lose every preset at the
// next start (and the next save would keep the whole file aside as unreadable).
Result<void> check_bank_size(const std::string& text) {
    if (text.size() <= kMaxPresetFileBytes) {
        return {};
    }
    return make_error("the bank would be " + std::to_string(text.size()) + " bytes, more than the " +
                      std::to_string(kMaxPresetFileBytes) +
                      " a presets file may hold to be read again; the file is left as it was");
}

Result<void> write_bank_text(const std::string& text, const fs::path& path) {
    if (path.has_parent_path()) {
        if (auto made = platform::create_private_dirs(path.parent_path()); !made) {
            std::error_code ec;
            if (!fs::is_directory(path.parent_path(), ec)) {
                return make_error(made.error()); // "cannot create <folder>: <why>"
            }
        }
    }
    // Must come before the write, which would replace the unreadable file; when that file cannot
    // be moved, the save stops here.
    if (holds_unreadable_bank(path)) {
        if (auto kept = keep_unreadable_aside(path); !kept) {
            return kept;
        }
    }
    return platform::write_file_atomically(path, text);
}

} // namespace

Result<void> save_preset_bank(const std::vector<Preset>& bank, const fs::path& path) {
    const std::string text = preset_bank_to_json(bank);
    if (auto fits = check_bank_size(text); !fits) {
        return fits;
    }
    return write_bank_text(text, path);
}

namespace {

// The file a save replaces: the path itself, or the regular file of the user's
// that a link there points to (a dotfile kept in a repository).
Result<fs::path> save_target(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    fs::path target = path;
    if (fs::is_symlink(status)) {
        // Resolves the link so that the write replaces the file behind it and not the link itself.
        // A dangling link sets ec and is refused.
        target = fs::canonical(path, ec);
        const platform::FileAccess access = platform::file_access(path);
        if (ec || !access.regular || !access.own) {
            return make_error(path_text(path) +
                              " is a link to something other than a file of yours; it is not replaced");
        }
    }
    const platform::FileAccess access = platform::file_access(target);
    if (access.exists && access.regular && !access.writable) {
        return make_error(path_text(target) + " is read-only; it is not replaced");
    }
    return target;
}

// What the file holds now, when it is a readable bank; nullopt for a missing,
// empty or unreadable file.
std::optional<std::vector<Preset>> bank_on_disk(const fs::path& path) {
    auto text = platform::read_file(path, kMaxPresetFileBytes);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    auto bank = preset_bank_from_json(*text);
    if (!bank) {
        return std::nullopt;
    }
    return std::move(bank->presets);
}

} // namespace

PresetSave save_preset_to_file(std::vector<Preset>& bank,
                               const std::function<std::string(const std::vector<Preset>&)>& choose_name,
                               const PluginState& state, const fs::path& path) {
    // For failures before the file is read: the preset still reaches the bank in memory, under a
    // name chosen from that bank, and the error is returned.
    auto keep_in_memory = [&](std::string error) -> PresetSave {
        upsert_preset(bank, choose_name(bank), state.clone());
        return {make_error(std::move(error))};
    };
    // Resolved first so that lock, read and write all use the real file: an instance that comes
    // through a link and one that opens the file directly then meet at the same lock.
    auto target = save_target(path);
    if (!target) {
        return keep_in_memory(target.error());
    }
    if (target->has_parent_path()) {
        if (auto made = platform::create_private_dirs(target->parent_path()); !made) {
            std::error_code ec;
            if (!fs::is_directory(target->parent_path(), ec)) {
                return keep_in_memory(made.error()); // "cannot create <folder>: <why>"
            }
        }
    }
    fs::path lock_file = *target;
    lock_file += ".lock";
    // Never waited for here: the caller runs on the loop that also carries the
    // parameter changes, and tries again later.
    auto lock = platform::FileLock::try_acquire(lock_file);
    if (!lock) {
        return keep_in_memory(lock.error());
    }
    // Nothing is added to bank here, as the caller tries again: with next_preset_name as the
    // chooser, adding "Preset 1" now would make the retry add "Preset 2" as well.
    if (!lock.value()) {
        return {make_error("cannot lock " + path_text(lock_file) + ": another program holds it"), true};
    }
    if (auto on_disk = bank_on_disk(*target)) {
        bank = std::move(*on_disk);
    }
    // Works on a copy, so that a size refusal leaves bank without the preset. The name is chosen
    // after the reload: if another instance saved "Preset 1", next_preset_name gives "Preset 2".
    std::vector<Preset> next = bank;
    const std::string name = choose_name(next);
    upsert_preset(next, name, state.clone());
    const std::string text = preset_bank_to_json(next);
    if (auto fits = check_bank_size(text); !fits) {
        return {make_error(fits.error())};
    }
    // Set before the write, so that a failed write still leaves the new preset in memory.
    bank = std::move(next);
    if (auto saved = write_bank_text(text, *target); !saved) {
        return {make_error(saved.error())};
    }
    return {name};
}

fs::path unreadable_bank_path(const fs::path& path, std::uint64_t unix_ms) {
    const auto seconds = static_cast<std::int64_t>(unix_ms / 1000);
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(seconds / 86400, year, month, day);
    // 69729 seconds into the day give 69729 / 3600 = 19, 69729 / 60 % 60 = 22 and 69729 % 60 = 9,
    // written as T192209Z. The stamp has no colons, which Windows file names cannot hold.
    const auto in_day = static_cast<unsigned>(seconds % 86400);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04lld%02u%02uT%02u%02u%02uZ", static_cast<long long>(year), month,
                  day, in_day / 3600, in_day / 60 % 60, in_day % 60);
    fs::path aside = path;
    aside += ".unreadable-";
    aside += stamp;
    return aside;
}

} // namespace larkspur
