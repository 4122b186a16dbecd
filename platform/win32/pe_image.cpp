// The PE side of check_library_image: headers, machine, DLL flag, and every
// section's raw data within the file's size.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/library_image.h"
#include "platform/win32/wide.h"

namespace larkspur::platform {
namespace {

// Closes the file on every return of check_library_image. Copies are deleted because two owners
// would close one handle twice.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Reads at an absolute offset, passed in two halves: 0x100000010 becomes Offset 0x10 and
// OffsetHigh 1. A short read counts as failure, so the caller never uses a partly filled header.
bool read_at(HANDLE h, void* out, DWORD size, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    return ReadFile(h, out, size, &n, &at) && n == size;
}

// Subtracts instead of adding offset and length, whose sum could wrap. With offset 90, length 20
// and size 100 only 10 bytes remain, so the result is false.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

} // namespace

// Each step relies on the one before: the DOS header gives the place of the PE headers, and these
// give the place and length of the section table. Sharing without write access keeps other
// programs from opening the file for writing meanwhile.
Result<void> check_library_image(const std::filesystem::path& path) {
    const std::string name = narrow(path.native());
    auto fail = [&](const std::string& why) { return make_error(name + ": " + why); };
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return fail("cannot open the file");
    }
    LARGE_INTEGER file_size{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &file_size)) {
        return fail("not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(file_size.QuadPart);
    IMAGE_DOS_HEADER dos{};
    // A negative e_lfanew is refused here, before the cast below would turn it into a huge offset.
    if (!read_at(file.get(), &dos, sizeof dos, 0) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) {
        return fail("not a PE file (truncated or not a library)");
    }
    IMAGE_NT_HEADERS64 nt{};
    const auto nt_at = static_cast<std::uint64_t>(dos.e_lfanew);
    if (!within(nt_at, sizeof nt, size) || !read_at(file.get(), &nt, sizeof nt, nt_at) ||
        nt.Signature != IMAGE_NT_SIGNATURE) {
        return fail("truncated: no PE headers");
    }
    // Machine and Magic lie at the same offsets in 32-bit and 64-bit headers, so reading a 32-bit
    // image through the 64-bit struct still gives the right values to refuse it by.
    if (nt.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        return fail("built for another machine");
    }
    if ((nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0) {
        return fail("not a DLL");
    }
    // The table starts after the optional header's size as the file states it, not after the
    // struct's size. With nt_at 128 and a stated size of 240 it starts at 128 + 24 + 240 = 392.
    const std::uint64_t sections_at =
        nt_at + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    const std::uint64_t count = nt.FileHeader.NumberOfSections;
    if (!within(sections_at, count * sizeof(IMAGE_SECTION_HEADER), size) ||
        nt.OptionalHeader.SizeOfHeaders > size) {
        return fail("truncated: the section table lies past the end of the file");
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        IMAGE_SECTION_HEADER section{};
        if (!read_at(file.get(), &section, sizeof section, sections_at + i * sizeof section)) {
            return fail("cannot read the section table");
        }
        // A section without raw data, such as zero-filled data, takes no bytes in the file, so its
        // pointer is not checked.
        if (section.SizeOfRawData != 0 && !within(section.PointerToRawData, section.SizeOfRawData, size)) {
            return fail("truncated: a section lies past the end of the file");
        }
    }
    return {};
}

} // namespace larkspur::platform
