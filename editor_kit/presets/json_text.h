// The JSON text of plugin states and the preset bank: our own writer (the file
// layout fixes how an f32 prints, which general libraries do not do) and a small
// strict reader that keeps what the record readers need to refuse: duplicate
// members, the exact text of numbers, and the depth of nesting.
//
// Pure functions and plain values; safe on any thread, never on the audio thread
// (they allocate).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/utf8.h"

namespace larkspur::json_text {

// More arrays and objects than this nested in one another make a text unreadable.
inline constexpr int kMaxNesting = 127;

// ---- Writing ------------------------------------------------------------------

// The shortest decimal text that reads back as the same f32: plain notation with
// at least one digit after the point when the leading digit's power of ten lies in
// -6..12, else scientific with a signed exponent ("1e+13", "1.5e-7"). Values that
// JSON cannot hold are written so that the text stays readable: NaN as 0.0 and the
// infinities as the largest finite f32 of their sign (what the reader makes of an
// overflowing number).
void append_f32(std::string& out, float value);
void append_i32(std::string& out, std::int32_t value);
// A quoted string with the escapes of the file format. Bytes that are not valid
// UTF-8 are written as U+FFFD, so a written file always reads back.
void append_string(std::string& out, std::string_view text);

// Builds one JSON text either pretty (two spaces per level, members on lines of
// their own, empty containers as "[]"/"{}") or compact (no whitespace at all).
class Writer {
public:
    explicit Writer(bool pretty) : pretty_(pretty) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next member of the open object.
    void key(std::string_view name);
    void string(std::string_view text);
    void f32(float value);
    void i32(std::int32_t value);
    void boolean(bool value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void new_line();
    void close(char bracket);

    struct Level {
        bool empty = true;
    };
    bool pretty_;
    bool after_key_ = false;
    std::vector<Level> open_;
    std::string out_;
};

// ---- Reading ------------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
using platform::is_valid_utf8;

struct Member;

// One parsed JSON value. Numbers keep their text, so that an integer rule can be
// checked exactly and a float converted once, correctly rounded. Object members
// keep their order and their duplicates.
struct Value {
    enum class Type : std::uint8_t { Null, Boolean, Number, String, Array, Object };

    Type type = Type::Null;
    bool boolean = false;
    // The number's text for Number, the unescaped UTF-8 text for String.
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;
};

struct Member {
    std::string key;
    Value value;
};

// Parses one JSON text (RFC 8259 grammar; whitespace is space, tab, line feed and
// carriage return; nothing but whitespace after the root; at most kMaxNesting
// levels). The text must already be valid UTF-8; a byte-order mark is not
// whitespace and is refused.
Result<Value> parse(std::string_view text);

// A JSON number's text as the nearest f32. Numbers beyond the f32 range give the
// largest finite f32 of their sign, numbers too small give zero of their sign.
float number_to_f32(std::string_view number_text);
// A JSON number's text as an i32 when it is an integer without fraction or
// exponent inside the i32 range.
Result<std::int32_t> number_to_i32(std::string_view number_text);

// A short name of a value's type for error texts ("a map", "a sequence", ...).
std::string_view type_name(const Value& value);

} // namespace larkspur::json_text
