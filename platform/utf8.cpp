/*
 * Checks UTF-8 one sequence at a time: the first byte fixes the length and the range of the second
 * byte, later bytes need only be 80 to BF, and is_valid_utf8 steps on by each length until the
 * text is used up or a 0 comes back.
 */
#include "platform/utf8.h"

namespace larkspur::platform {

std::size_t utf8_sequence_length(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) {
            lo = 0xA0; // overlong
        } else if (b0 == 0xED) {
            // ED A0 80 would decode to U+D800; A0 is above 9F, so the result is 0.
            hi = 0x9F; // surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) {
            lo = 0x90; // overlong
        } else if (b0 == 0xF4) {
            hi = 0x8F; // above U+10FFFF
        }
    } else {
        // 80 to BF cannot start a sequence, and C0 and C1 could start only overlong ones.
        return 0;
    }
    // Must come before the reads below, which index up to len - 1.
    if (s.size() < len) {
        return 0;
    }
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 < lo || b1 > hi) {
        return 0;
    }
    for (std::size_t i = 2; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 || b > 0xBF) {
            return 0;
        }
    }
    return len;
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t len = utf8_sequence_length(bytes);
        if (len == 0) {
            return false;
        }
        bytes.remove_prefix(len);
    }
    return true;
}

} // namespace larkspur::platform
