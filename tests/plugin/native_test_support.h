// Helpers for the tests that load the native libraries: the real ones sit
// beside the test program (the build's bin folder); broken ones are made in a
// private temporary folder per test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "plugin/native_dsp_table.h"

namespace larkspur::test {

namespace fs = std::filesystem;

inline fs::path bin_dir() {
    return platform::executable_dir();
}
inline fs::path real_basics() {
    return bin_dir() / NativeDspTable::basics_file_name();
}
inline fs::path real_dsp() {
    return bin_dir() / NativeDspTable::dsp_file_name();
}

inline bool native_libraries_built() {
    std::error_code ec;
    return fs::exists(real_basics(), ec) && fs::exists(real_dsp(), ec);
}

#define LARKSPUR_REQUIRE_NATIVE()                                                                            \
    do {                                                                                                     \
        if (!::larkspur::test::native_libraries_built()) {                                                   \
            GTEST_SKIP() << "native libraries not built beside the test program";                            \
        }                                                                                                    \
    } while (0)

// A fresh folder, removed again at the end of the test.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        std::uint64_t salt = platform::monotonic_ns();
        path_ = fs::temp_directory_path() /
                ("larkspur-native-" + std::to_string(salt) + "-" + std::to_string(counter.fetch_add(1)));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void copy_real_libraries(const fs::path& folder) {
    fs::copy_file(real_basics(), folder / NativeDspTable::basics_file_name(),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(real_dsp(), folder / NativeDspTable::dsp_file_name(), fs::copy_options::overwrite_existing);
}

// The real basics library with one export renamed in place (same length, so
// the library stays loadable and its export tables stay ordered): looking the
// export up then fails.
inline void write_basics_without(const fs::path& folder, const std::string& export_name) {
    std::string bytes = read_bytes(real_basics());
    std::string renamed = export_name;
    renamed.back() = renamed.back() == 'x' ? 'y' : 'x';
    for (std::size_t at = bytes.find(export_name); at != std::string::npos;
         at = bytes.find(export_name, at + 1)) {
        // Only whole names: the next byte ends the string.
        if (at + export_name.size() < bytes.size() && bytes[at + export_name.size()] == '\0') {
            bytes.replace(at, export_name.size(), renamed);
        }
    }
    write_bytes(folder / NativeDspTable::basics_file_name(), bytes);
    fs::copy_file(real_dsp(), folder / NativeDspTable::dsp_file_name(), fs::copy_options::overwrite_existing);
}

inline SharedNativeDspTable load_real_table() {
    auto table = NativeDspTable::load(bin_dir());
    EXPECT_TRUE(table.ok()) << (table.ok() ? "" : table.error());
    return table.ok() ? table.value() : nullptr;
}

} // namespace larkspur::test
