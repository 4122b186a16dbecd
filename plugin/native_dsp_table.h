// The two native DSP libraries, found, loaded and bound once per plugin
// instance. The table holds the six filter calls of the basics library that
// the blocks' native filters use, both loaded libraries and their versions.
// It is immutable after loading and shared by reference counting: every
// native filter keeps a reference, so the libraries stay loaded while any
// filter made by them exists; the last reference unloads the basics library,
// then the dsp library.
//
// Search order (a folder is taken only when it holds both libraries):
//   1. LARKSPUR_NEO_MIRA_DIR when set (an empty value: the working folder)
//   2. libs/ beside the module holding this code, 3. that module's folder
//   4. libs/ beside the program,                   5. the program's folder
//   (6., 7. two fixed developer folders, Windows builds with
//    LARKSPUR_DEV_MIRA_FOLDERS only)
// The module is the program itself (this code is linked in statically), so
// 2-3 and 4-5 name the same folders; they are tried twice, as listed.
// Every folder is made absolute before it is checked, and the file checked
// is the file loaded, by its absolute path (never the system search path).
//
// Threads: find_and_load on the constructing thread; the bound calls from
// any thread (the audio thread calls them without locks).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mira/audio_basics.h>

#include "platform/platform.h"
#include "platform/result.h"

namespace larkspur {

class NativeDspTable;
using SharedNativeDspTable = std::shared_ptr<const NativeDspTable>;

class NativeDspTable {
public:
    // Searches the candidate folders in order; the first folder that holds
    // both libraries and loads cleanly wins. Otherwise the text of the last
    // failure ("<folder>: faltan DLL", "basics: ...", "mc_iir_reset: ..." ...).
    // `passed_over`, when given, gets why each folder tried was passed over,
    // in search order, each naming its folder ("<folder>: faltan DLL",
    // "<folder>: basics: ...").
    static Result<SharedNativeDspTable> find_and_load(std::vector<std::string>* passed_over = nullptr);
    // The same over an explicit list of folders.
    static Result<SharedNativeDspTable> find_and_load_from(const std::vector<std::filesystem::path>& folders,
                                                           std::vector<std::string>* passed_over = nullptr);
    // Loads, checks and binds from one folder.
    static Result<SharedNativeDspTable> load(const std::filesystem::path& folder);

    // The candidate folders for the given environment value, module file and
    // program file (empty paths: unknown, their candidates skipped).
    static std::vector<std::filesystem::path> candidate_folders(const std::optional<std::string>& env_dir,
                                                                const std::filesystem::path& module_file,
                                                                const std::filesystem::path& program_file);

    // The two library file names of this platform ("libmira_audio_basics.so" / "mira_audio_basics.dll").
    static std::string basics_file_name();
    static std::string dsp_file_name();
    // What a missing export reports ("GetProcAddress failed" on Windows).
    static const char* missing_export_text();

    ~NativeDspTable();
    NativeDspTable(const NativeDspTable&) = delete;
    NativeDspTable& operator=(const NativeDspTable&) = delete;

    // "<folder> (basics=<v> dsp=<v>)", for the session banner.
    std::string status_text() const;

    const std::filesystem::path& folder() const { return folder_; }
    std::uint64_t basics_version() const { return basics_version_; }
    std::uint64_t dsp_version() const { return dsp_version_; }

    // The bound exports; the design pair is indexed by filter type (0 low-pass, 1 high-pass).
    mc_iir_create_fn create = nullptr;
    mc_iir_destroy_fn destroy = nullptr;
    mc_iir_set_design_fn design[2] = {nullptr, nullptr};
    mc_iir_process_sample_fn process_sample = nullptr;
    mc_iir_reset_fn reset = nullptr;

private:
    NativeDspTable() = default;

    std::filesystem::path folder_;
    platform::LibraryHandle basics_module_;
    platform::LibraryHandle dsp_module_;
    std::uint64_t basics_version_ = 0;
    std::uint64_t dsp_version_ = 0;
};

// A path as the platform writes it, in UTF-8.
std::string path_text(const std::filesystem::path& path);

} // namespace larkspur
