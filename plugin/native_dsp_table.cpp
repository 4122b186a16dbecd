#include "plugin/native_dsp_table.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace larkspur {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEnvDir = "LARKSPUR_NEO_MIRA_DIR";

fs::path path_from_utf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// An absolute folder; a relative one (an empty value included) is taken from
// the working folder, and it is that absolute folder that is checked and loaded.
fs::path absolute_folder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty()) {
        fs::path cwd = fs::current_path(ec);
        return ec ? fs::path() : cwd;
    }
    fs::path abs = fs::absolute(folder, ec);
    return ec ? folder : abs;
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec); // follows links, like a metadata query
}

const char* load_failure_text(const std::string& system_text) {
#ifdef _WIN32
    (void)system_text;
    return "LoadLibraryExW failed";
#else
    return system_text.c_str();
#endif
}

template <typename Fn> Fn bind(platform::LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(platform::find_symbol(library, name));
}

} // namespace

std::string path_text(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string NativeDspTable::basics_file_name() {
    return platform::shared_library_file_name("mira_audio_basics");
}
std::string NativeDspTable::dsp_file_name() {
    return platform::shared_library_file_name("mira_dsp");
}

const char* NativeDspTable::missing_export_text() {
#ifdef _WIN32
    return "GetProcAddress failed";
#else
    return "dlsym failed";
#endif
}

std::vector<fs::path> NativeDspTable::candidate_folders(const std::optional<std::string>& env_dir,
                                                        const fs::path& module_file,
                                                        const fs::path& program_file) {
    std::vector<fs::path> folders;
    // A value that is not valid UTF-8 names no folder this program could find
    // again (and on Windows none at all): the variable is then ignored.
    if (env_dir && platform::is_valid_utf8(*env_dir)) {
        const fs::path folder = absolute_folder(path_from_utf8(*env_dir));
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    for (const fs::path* file : {&module_file, &program_file}) {
        if (file->empty() || !file->has_parent_path()) {
            continue;
        }
        const fs::path dir = file->parent_path();
        folders.push_back(dir / "libs");
        folders.push_back(dir);
    }
#if defined(_WIN32) && defined(LARKSPUR_DEV_MIRA_FOLDERS)
    // Developer machines only: these fixed folders may sit on a drive the user
    // does not control, so release builds never search them.
    folders.emplace_back(L"F:\\Corvex-Libs\\audio\\cvxm");
    folders.emplace_back(L"F:\\Corvex-Libs\\audio\\dist");
#endif
    return folders;
}

Result<SharedNativeDspTable> NativeDspTable::find_and_load(std::vector<std::string>* passed_over) {
    const fs::path program = platform::executable_path();
    // This code is linked into the program, so the module holding it is the program.
    return find_and_load_from(candidate_folders(platform::get_env(kEnvDir), program, program), passed_over);
}

Result<SharedNativeDspTable> NativeDspTable::find_and_load_from(const std::vector<fs::path>& folders,
                                                                std::vector<std::string>* passed_over) {
    std::string last_error = "no folder to search for the native libraries";
    for (const fs::path& candidate : folders) {
        const fs::path folder = absolute_folder(candidate);
        if (!entry_exists(folder / basics_file_name()) || !entry_exists(folder / dsp_file_name())) {
            last_error = fmt::format("{}: faltan DLL", path_text(folder));
            if (passed_over != nullptr) {
                passed_over->push_back(last_error);
            }
            continue;
        }
        Result<SharedNativeDspTable> table = load(folder);
        if (table) {
            return table;
        }
        last_error = table.error();
        if (passed_over != nullptr) {
            // The load's own text does not always name the folder (not on Windows).
            passed_over->push_back(fmt::format("{}: {}", path_text(folder), last_error));
        }
    }
    return make_error(last_error);
}

Result<SharedNativeDspTable> NativeDspTable::load(const fs::path& folder_in) {
    const fs::path folder = absolute_folder(folder_in);
    auto basics = platform::load_library(folder / basics_file_name());
    if (!basics) {
        return make_error(fmt::format("basics: {}", load_failure_text(basics.error())));
    }
    auto dsp = platform::load_library(folder / dsp_file_name());
    if (!dsp) {
        platform::unload_library(basics.value());
        return make_error(fmt::format("dsp: {}", load_failure_text(dsp.error())));
    }

    // From here the table holds both libraries; a failed lookup unloads
    // them, the dsp library first, before the table is dropped.
    std::shared_ptr<NativeDspTable> table(new NativeDspTable());
    table->folder_ = folder;
    table->basics_module_ = basics.value();
    table->dsp_module_ = dsp.value();

    const auto fail = [&](const char* what) -> Result<SharedNativeDspTable> {
        platform::unload_library(table->dsp_module_);
        platform::unload_library(table->basics_module_);
        table->dsp_module_ = {};
        table->basics_module_ = {};
        return make_error(fmt::format("{}: {}", what, missing_export_text()));
    };

    auto basics_version = bind<mc_version_fn>(table->basics_module_, "mc_version");
    if (basics_version == nullptr) {
        return fail("mc_version");
    }
    table->basics_version_ = static_cast<std::uint64_t>(basics_version());
    auto dsp_version = bind<mc_version_fn>(table->dsp_module_, "mc_dsp_version");
    if (dsp_version == nullptr) {
        return fail("mc_dsp_version");
    }
    table->dsp_version_ = static_cast<std::uint64_t>(dsp_version());

    if ((table->create = bind<mc_iir_create_fn>(table->basics_module_, "mc_iir_create")) == nullptr) {
        return fail("mc_iir_create");
    }
    if ((table->destroy = bind<mc_iir_destroy_fn>(table->basics_module_, "mc_iir_destroy")) == nullptr) {
        return fail("mc_iir_destroy");
    }
    if ((table->design[0] = bind<mc_iir_set_design_fn>(table->basics_module_, "mc_iir_set_lowpass")) ==
        nullptr) {
        return fail("mc_iir_set_lowpass");
    }
    if ((table->design[1] = bind<mc_iir_set_design_fn>(table->basics_module_, "mc_iir_set_highpass")) ==
        nullptr) {
        return fail("mc_iir_set_highpass");
    }
    if ((table->process_sample =
             bind<mc_iir_process_sample_fn>(table->basics_module_, "mc_iir_process_sample")) == nullptr) {
        return fail("mc_iir_process_sample");
    }
    if ((table->reset = bind<mc_iir_reset_fn>(table->basics_module_, "mc_iir_reset")) == nullptr) {
        return fail("mc_iir_reset");
    }
    return SharedNativeDspTable(std::move(table));
}

NativeDspTable::~NativeDspTable() {
    // The last filter is gone by now; basics first, then dsp.
    platform::unload_library(basics_module_);
    platform::unload_library(dsp_module_);
}

std::string NativeDspTable::status_text() const {
    return fmt::format("{} (basics={} dsp={})", path_text(folder_), basics_version_, dsp_version_);
}

} // namespace larkspur
