// The shipped libraries as the program sees them: loaded at run time by path through the platform
// seam, versions called through looked-up symbols, and their export tables read from the files
// themselves, which must list exactly the documented names (in alphabetical ordinal order on
// Windows) and nothing else.
#include "platform/platform.h"
#include "tests/native/native_test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mira/audio_basics.h>
#include <mira/dsp.h>
#include <string>
#include <vector>

namespace {

namespace platform = larkspur::platform;

// Keep this list sorted: it is compared element by element with names that come back sorted from
// an ELF file and in ordinal order from a DLL. The loading test also looks up every entry.
const std::vector<std::string> basics_exports = {
    "mc_buf_channels",
    "mc_buf_clear",
    "mc_buf_create",
    "mc_buf_destroy",
    "mc_buf_frames",
    "mc_buf_gain",
    "mc_buf_gain_all",
    "mc_buf_get",
    "mc_buf_peak",
    "mc_buf_ptr",
    "mc_buf_rms",
    "mc_buf_set",
    "mc_db_to_gain",
    "mc_env_apply",
    "mc_env_create",
    "mc_env_destroy",
    "mc_env_level",
    "mc_env_note_off",
    "mc_env_note_on",
    "mc_env_reset",
    "mc_env_set",
    "mc_env_state",
    "mc_env_step",
    "mc_gain_to_db",
    "mc_iir_coeff",
    "mc_iir_create",
    "mc_iir_destroy",
    "mc_iir_process",
    "mc_iir_process_sample",
    "mc_iir_reset",
    "mc_iir_set_bandpass",
    "mc_iir_set_coeffs",
    "mc_iir_set_highpass",
    "mc_iir_set_lowpass",
    "mc_note_to_freq",
    "mc_version",
};

const std::vector<std::string> dsp_exports = {
    "mc_dsp_gain_create",     "mc_dsp_gain_current",     "mc_dsp_gain_destroy",     "mc_dsp_gain_next",
    "mc_dsp_gain_process",    "mc_dsp_gain_set_current", "mc_dsp_gain_set_target",  "mc_dsp_limiter_create",
    "mc_dsp_limiter_destroy", "mc_dsp_limiter_gain",     "mc_dsp_limiter_min_gain", "mc_dsp_limiter_process",
    "mc_dsp_limiter_reset",   "mc_dsp_limiter_set",      "mc_dsp_osc_configure",    "mc_dsp_osc_create",
    "mc_dsp_osc_destroy",     "mc_dsp_osc_phase",        "mc_dsp_osc_render",       "mc_dsp_osc_reset",
    "mc_dsp_version",
};

// A full path keeps the result independent of the working directory and the system's library
// search order.
std::filesystem::path library_path(const char* base_name) {
    return platform::executable_dir() / platform::shared_library_file_name(base_name);
}

// Binary mode matters on Windows, where newline translation would shift every offset. A file that
// cannot be opened gives an empty vector, which the size check in exports_of reports.
std::vector<unsigned char> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the bytes because a field's offset need not be aligned for T. A field that reaches past
// the end of the file reads as 0, which the walkers below take as an empty count or an end marker.
template <typename T> T read_at(const std::vector<unsigned char>& file, uint64_t offset) {
    T v{};
    if (offset + sizeof(T) <= file.size()) {
        std::memcpy(&v, file.data() + offset, sizeof(T));
    }
    return v;
}

// Stops at the terminator or at the end of the file, so an offset equal to the file size gives an
// empty string.
std::string string_at(const std::vector<unsigned char>& file, uint64_t offset) {
    std::string s;
    while (offset < file.size() && file[offset] != 0) {
        s.push_back(static_cast<char>(file[offset++]));
    }
    return s;
}

// The names of the defined global symbols of an ELF64 shared object's dynamic symbol table.
std::vector<std::string> elf_exports(const std::vector<unsigned char>& file) {
    std::vector<std::string> names;
    // These three header fields locate the section header table: its file offset, the size of one
    // entry and the number of entries.
    const auto section_offset = read_at<uint64_t>(file, 0x28);
    const auto section_size = read_at<uint16_t>(file, 0x3A);
    const auto section_count = read_at<uint16_t>(file, 0x3C);
    for (uint16_t i = 0; i < section_count; ++i) {
        const uint64_t header = section_offset + uint64_t{i} * section_size;
        if (read_at<uint32_t>(file, header + 4) != 11) { // SHT_DYNSYM
            continue;
        }
        const auto symbols = read_at<uint64_t>(file, header + 0x18);
        const auto size = read_at<uint64_t>(file, header + 0x20);
        // For a symbol table, this field is the index of the section that holds its names. The
        // string table's file offset is then read from that section's own header, at the same 0x18
        // used for the symbols.
        const auto strings_index = read_at<uint32_t>(file, header + 0x28);
        const auto entry = read_at<uint64_t>(file, header + 0x38);
        const auto strings =
            read_at<uint64_t>(file, section_offset + uint64_t{strings_index} * section_size + 0x18);
        // Entry 0 of an ELF symbol table is reserved, so the walk begins at the second one: a
        // 72-byte table of 24-byte entries yields two symbols. The test for a zero entry size
        // keeps the loop from standing still.
        for (uint64_t s = symbols + entry; entry != 0 && s + entry <= symbols + size; s += entry) {
            // The binding is the upper half of the info byte. A section index of 0 marks a symbol
            // that this library imports, which must not count as an export.
            const auto binding = read_at<uint8_t>(file, s + 4) >> 4;
            const auto defined_in = read_at<uint16_t>(file, s + 6);
            if (defined_in != 0 && (binding == 1 || binding == 2)) { // defined, global or weak
                names.push_back(string_at(file, strings + read_at<uint32_t>(file, s)));
            }
        }
    }
    // The linker does not lay out symbols alphabetically, so they are sorted to match the expected
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Offsets of a PE32+ file: where its optional header starts and how an RVA maps to the file.
struct PeLayout {
    uint64_t optional = 0;
    uint16_t optional_size = 0;
    uint16_t sections = 0;

    // Converts an address in the loaded image to a position in the file by finding the section
    // that contains it. The section table follows the optional header, 40 bytes per entry. With a
    // section loaded at 0x3000 and stored at 0x1200, RVA 0x3010 maps to 0x1210. An address in no
    // section gives the file size, where read_at returns 0 and string_at an empty string.
    uint64_t to_offset(const std::vector<unsigned char>& file, uint32_t rva) const {
        for (uint16_t i = 0; i < sections; ++i) {
            const uint64_t s = optional + optional_size + uint64_t{i} * 40;
            const auto address = read_at<uint32_t>(file, s + 12);
            // The size in memory and the size on disk can differ because of padding, so the larger
            // one bounds the section.
            const auto size = std::max(read_at<uint32_t>(file, s + 8), read_at<uint32_t>(file, s + 16));
            if (rva >= address && rva < address + size) {
                return uint64_t{rva} - address + read_at<uint32_t>(file, s + 20);
            }
        }
        return file.size();
    }
};

// The field at 0x3C points to the PE signature. The signature takes 4 bytes and the COFF header
// 20, hence the optional header at pe + 24. The checks are EXPECT because GoogleTest's ASSERT
// forms need a function that returns void.
PeLayout pe_layout(const std::vector<unsigned char>& file) {
    const auto pe = read_at<uint32_t>(file, 0x3C);
    EXPECT_EQ(read_at<uint32_t>(file, pe), 0x00004550u) << "not a PE file";
    PeLayout layout{pe + 24, read_at<uint16_t>(file, pe + 20), read_at<uint16_t>(file, pe + 6)};
    EXPECT_EQ(read_at<uint16_t>(file, layout.optional), 0x20B); // PE32+
    return layout;
}

// The DLLs a PE32+ file imports from.
std::vector<std::string> pe_imports(const std::vector<unsigned char>& file) {
    const PeLayout layout = pe_layout(file);
    std::vector<std::string> names;
    // The data directories of a PE32+ file start 112 bytes into the optional header, 8 bytes each.
    // Exports come first and imports second, hence 120. The import descriptors are 20 bytes long,
    // and one without a name ends the list.
    uint64_t entry = layout.to_offset(file, read_at<uint32_t>(file, layout.optional + 120));
    for (; entry + 20 <= file.size() && read_at<uint32_t>(file, entry + 12) != 0; entry += 20) {
        names.push_back(string_at(file, layout.to_offset(file, read_at<uint32_t>(file, entry + 12))));
    }
    return names;
}

// The export names of a PE32+ DLL in the order of their ordinals; also checks that the ordinals
// run from 1 in name order.
std::vector<std::string> pe_exports(const std::vector<unsigned char>& file) {
    const PeLayout layout = pe_layout(file);
    const auto to_offset = [&](uint32_t rva) { return layout.to_offset(file, rva); };
    const uint64_t dir = to_offset(read_at<uint32_t>(file, layout.optional + 112));
    const auto base = read_at<uint32_t>(file, dir + 16);
    const auto function_count = read_at<uint32_t>(file, dir + 20);
    const auto name_count = read_at<uint32_t>(file, dir + 24);
    const uint64_t names = to_offset(read_at<uint32_t>(file, dir + 32));
    const uint64_t ordinals = to_offset(read_at<uint32_t>(file, dir + 36));
    EXPECT_EQ(function_count, name_count) << "every export has a name";
    std::vector<std::string> by_ordinal(name_count);
    for (uint32_t i = 0; i < name_count; ++i) {
        // The name and ordinal tables run in parallel: entry i of the second gives the function
        // index of name i. Storing each name at that index puts the result in ordinal order, so
        // comparing it with a sorted list also proves that ordinals follow the alphabet.
        const auto index = read_at<uint16_t>(file, ordinals + 2 * uint64_t{i});
        EXPECT_LT(index, name_count);
        // EXPECT_LT records a failure but does not stop, so this condition is what prevents a
        // write outside by_ordinal.
        if (index < name_count) {
            by_ordinal[index] = string_at(file, to_offset(read_at<uint32_t>(file, names + 4 * uint64_t{i})));
        }
    }
    // An ordinal is the base plus the function index, so a base of 1 makes the first name ordinal
    // 1.
    EXPECT_EQ(base, 1u);
    return by_ordinal;
}

std::vector<std::string> exports_of(const std::filesystem::path& path) {
    const std::vector<unsigned char> file = read_file(path);
    // An empty or truncated file fails here with its path, before the parsers return an empty
    // list. Whatever lacks the ELF magic is handed to the PE reader, which checks its own
    // signature.
    EXPECT_GT(file.size(), 64u) << path;
    if (file.size() > 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F') {
        return elf_exports(file);
    }
    return pe_exports(file);
}

TEST(Exports, ExactlyTheDocumentedNamesInAlphabeticalOrder) {
    // Checked first, so that a name added in the wrong place is reported as a fault of the list
    // and not of the library.
    ASSERT_TRUE(std::is_sorted(basics_exports.begin(), basics_exports.end()));
    ASSERT_TRUE(std::is_sorted(dsp_exports.begin(), dsp_exports.end()));
    EXPECT_EQ(exports_of(library_path("mira_audio_basics")), basics_exports);
    EXPECT_EQ(exports_of(library_path("mira_dsp")), dsp_exports);
}

// The Windows libraries carry the compiler runtime inside: they import only system DLLs.
TEST(Exports, WindowsLibrariesNeedNoCompilerRuntimeDll) {
    for (const char* name : {"mira_audio_basics", "mira_dsp"}) {
        const std::vector<unsigned char> file = read_file(library_path(name));
        if (file.size() < 4 || file[0] != 'M' || file[1] != 'Z') {
            GTEST_SKIP() << "not a Windows build";
        }
        const std::vector<std::string> imports = pe_imports(file);
        EXPECT_FALSE(imports.empty());
        // Taken by value because the name is lowered in place. DLL names are case-insensitive, and
        // the lambda takes an unsigned char because tolower is undefined for negative values other
        // than EOF.
        for (std::string dll : imports) {
            std::transform(dll.begin(), dll.end(), dll.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            EXPECT_TRUE(dll == "kernel32.dll" || dll == "msvcrt.dll" || dll.starts_with("api-ms-win-"))
                << name << " imports " << dll;
        }
    }
}

// What the program's loader does: load both by full path, call the versions, bind the filter calls.
TEST(Exports, LoadedByPathTheProgramsBindingsWork) {
    auto basics = platform::load_library(library_path("mira_audio_basics"));
    ASSERT_TRUE(basics.ok()) << basics.error();
    auto dsp = platform::load_library(library_path("mira_dsp"));
    ASSERT_TRUE(dsp.ok()) << dsp.error();

    for (const std::string& name : basics_exports) {
        EXPECT_NE(platform::find_symbol(*basics, name.c_str()), nullptr) << name;
    }
    for (const std::string& name : dsp_exports) {
        EXPECT_NE(platform::find_symbol(*dsp, name.c_str()), nullptr) << name;
    }
    // A name outside the documented list must not resolve.
    EXPECT_EQ(platform::find_symbol(*basics, "approx_sin"), nullptr);

    auto version = reinterpret_cast<mc_version_fn>(platform::find_symbol(*basics, "mc_version"));
    auto dsp_version = reinterpret_cast<mc_version_fn>(platform::find_symbol(*dsp, "mc_dsp_version"));
    ASSERT_NE(version, nullptr);
    ASSERT_NE(dsp_version, nullptr);
    EXPECT_EQ(version(), 2);
    EXPECT_EQ(dsp_version(), 3);

    auto create = reinterpret_cast<mc_iir_create_fn>(platform::find_symbol(*basics, "mc_iir_create"));
    auto destroy = reinterpret_cast<mc_iir_destroy_fn>(platform::find_symbol(*basics, "mc_iir_destroy"));
    auto set_lowpass =
        reinterpret_cast<mc_iir_set_design_fn>(platform::find_symbol(*basics, "mc_iir_set_lowpass"));
    auto set_highpass =
        reinterpret_cast<mc_iir_set_design_fn>(platform::find_symbol(*basics, "mc_iir_set_highpass"));
    auto process =
        reinterpret_cast<mc_iir_process_sample_fn>(platform::find_symbol(*basics, "mc_iir_process_sample"));
    auto reset = reinterpret_cast<mc_iir_reset_fn>(platform::find_symbol(*basics, "mc_iir_reset"));
    // Every pointer is checked before the first call, since calling a null one would crash the
    // whole test program.
    ASSERT_TRUE(create && destroy && set_lowpass && set_highpass && process && reset);

    const mc_handle filter = create();
    ASSERT_NE(filter, 0u);
    // This is the same design as in the calling convention test (48 kHz, 1 kHz, Q 0.707), so b0
    // has the same pattern, 0x3B80526F.
    set_lowpass(filter, mc_f32_bits(48000.0f), mc_f32_bits(1000.0f), 0x3F34FDF4);
    const uint64_t first = process(filter, mc_f32_bits(1.0f));
    EXPECT_EQ(first >> 32, 0u);
    EXPECT_EQ(first, 0x3B80526Fu); // b0 of the design
    reset(filter);
    // On a cleared filter the first output for an input of 1 is b0 itself. Getting it again shows
    // that reset dropped the history of the first sample and kept the coefficients.
    EXPECT_EQ(process(filter, mc_f32_bits(1.0f)), first);
    set_highpass(filter, mc_f32_bits(48000.0f), mc_f32_bits(1000.0f), 0x3F34FDF4);
    // The filter must go before its library is unloaded, because destroy points into that
    // library's code. After the unloads none of the looked-up pointers may be called.
    destroy(filter);

    platform::unload_library(*dsp);
    platform::unload_library(*basics);
}

TEST(Exports, DestroyAcceptsTheNullHandle) {
    mc_buf_destroy(0);
    mc_env_destroy(0);
    mc_iir_destroy(0);
    mc_dsp_gain_destroy(0);
    mc_dsp_limiter_destroy(0);
    mc_dsp_osc_destroy(0);
    // The version calls show that both libraries still answer after the six null destroys.
    EXPECT_EQ(mc_version(), 2);
    EXPECT_EQ(mc_dsp_version(), 3);
}

} // namespace
