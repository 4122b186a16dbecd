// The ELF side of check_library_image: header, class, machine, and every load
// segment within the file's size.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/library_image.h"

namespace larkspur::platform {
namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#else
#error "no ELF machine known for this target"
#endif
// The check reads the Elf64 structures only, so a build with 32-bit pointers stops here instead of
// refusing its own libraries at run time.
static_assert(sizeof(void*) == 8, "the library check reads 64-bit ELF files");

// Owns one descriptor, so every early return in check_library_image closes it. It cannot be
// copied, because two owners would close the same number twice. A negative value from a failed
// open is kept for the caller to test and is never closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Fills the whole buffer or returns false. pread may deliver fewer bytes than asked, so the loop
// moves pointer, size and offset on together. Reaching the end of the file (n == 0) counts as
// failure, which is how a file shorter than the ELF header is caught.
bool read_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// offset + length <= size, without overflow.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // The subtraction runs only once offset <= size holds, so it cannot wrap. With size 1000,
    // offset 900 and length 200, 200 <= 100 is false. An offset near the 64-bit maximum fails the
    // first test, where a plain sum could wrap to a small number and pass.
    return offset <= size && length <= size - offset;
}

} // namespace

Result<void> check_library_image(const std::filesystem::path& path) {
    const std::string name = path.string();
    auto fail = [&](const std::string& why) { return make_error(name + ": " + why); };
    // Without blocking: a FIFO in the library's place would wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        return fail(std::string("cannot open shared object file: ") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail("not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    Elf64_Ehdr header{};
    if (!read_at(fd.get(), &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return fail("not an ELF file (truncated or not a library)");
    }
    // Class and byte order come before the later fields, since those are read straight from memory
    // in the 64-bit little-endian layout.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return fail("wrong ELF class: not a 64-bit little-endian library");
    }
    if (header.e_machine != kMachine) {
        return fail("built for another machine");
    }
    if (header.e_type != ET_DYN) {
        return fail("not a shared library");
    }
    // The entry size must match the structure, because the loop below steps through the table by
    // sizeof(Elf64_Phdr). The product is taken in 64 bits: a 16-bit count times 56 bytes cannot
    // overflow it.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        !within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), size)) {
        return fail("truncated: the program headers lie past the end of the file");
    }
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!read_at(fd.get(), &segment, sizeof segment,
                     header.e_phoff + std::uint64_t{i} * sizeof segment)) {
            return fail("cannot read the program headers");
        }
        // Uses the size in the file, not p_memsz: a segment may be larger in memory, and the
        // loader fills that tail with zeros instead of reading it.
        if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz, size)) {
            return fail("truncated: a load segment lies past the end of the file");
        }
    }
    return {};
}

} // namespace larkspur::platform
