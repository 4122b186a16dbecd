/*
 * Converts between file URIs and paths, and builds the handler and switches that a drop target is
 * set up with. A URI list is cut into trimmed lines, and each line goes through a chain of checks
 * on scheme, host, absolute path and percent escapes. A line that fails one of them is left out
 * without affecting the others. The reverse conversion escapes everything outside a small plain
 * set, so its result can be read back by the same chain. The functions keep no state between
 * calls.
 */
#include "editor_kit/drop_target.h"

#include <string>

#include "platform/platform.h"

namespace larkspur::editor {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One bad escape rejects the whole string. Decoding is a single pass, so "%2541" becomes "%41" and
// is not decoded again to "A".
std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two digits must follow the percent sign: "%4" fails as 0 + 2 >= 2, while "%41" passes as
        // 2 < 3.
        if (i + 2 >= s.size()) {
            return std::nullopt;
        }
        const int hi = hex_value(s[i + 1]);
        const int lo = hex_value(s[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Only s is folded to lower case, so prefix must be given in lower case. The folding is ASCII only
// and does not depend on the locale.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i]) return false;
    }
    return true;
}

std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri) {
    if (!starts_with_ci(uri, "file:")) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, slash);
        // The length test makes the prefix match exact, so a longer host that merely begins with
        // "localhost" is refused.
        if (!host.empty() && !(host.size() == 9 && starts_with_ci(host, "localhost"))) {
            return std::nullopt; // a file on another machine
        }
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    auto decoded = percent_decode(rest);
    // A "%00" escape decodes to a NUL, which would cut the path short wherever it is passed on as
    // a C string.
    if (!decoded || decoded->find('\0') != std::string::npos) {
        return std::nullopt;
    }
#ifdef _WIN32
    // "/C:/dir/file" names "C:/dir/file".
    if (decoded->size() >= 3 && (*decoded)[2] == ':') {
        decoded->erase(0, 1);
    }
#endif
    // Going through u8string makes the path constructor read the bytes as UTF-8 and not in the
    // platform's narrow encoding.
    return std::filesystem::path(std::u8string(decoded->begin(), decoded->end()));
}

} // namespace

DropHandler make_drop_handler(DropFunction f) {
    return std::make_shared<const DropFunction>(std::move(f));
}

DropHandler editor_drop_handler(std::shared_ptr<PendingChanges> pending) {
    return make_drop_handler([pending = std::move(pending)](const std::filesystem::path&) {
        // What a dropped file should do is not decided; the path is discarded.
    });
}

DropSwitches drop_switches_from_env() {
    DropSwitches s;
    s.no_drop = platform::get_env(kNoDropVariable).has_value();
    s.no_ole = platform::get_env(kDropNoOleVariable).has_value();
    s.no_subclass = platform::get_env(kDropNoSubclassVariable).has_value();
    return s;
}

// Empty paths are passed over, so the result is the first non-empty entry, or nullopt if there is
// none.
std::optional<std::filesystem::path> first_file(std::span<const std::filesystem::path> files) {
    for (const auto& f : files) {
        if (!f.empty()) {
            return f;
        }
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> file_paths_from_uri_list(std::string_view text) {
    std::vector<std::filesystem::path> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed. The npos case is handled apart because npos + 1
        // wraps to 0, which would leave text unchanged and the loop endless.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (auto p = path_of_file_uri(line)) {
            out.push_back(std::move(*p));
        }
    }
    return out;
}

std::string file_uri(const std::filesystem::path& path) {
    const std::u8string u8 = path.generic_u8string();
    std::string out = "file://";
    if (u8.empty() || u8.front() != u8'/') {
        out += '/';
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char8_t c8 : u8) {
        const auto c = static_cast<unsigned char>(c8);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first, then the low four: a space, 0x20, becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace larkspur::editor
