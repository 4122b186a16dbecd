/*
 * Writes JSON text piece by piece and reads JSON text into a tree of values. Writer keeps a stack
 * of open containers, from which it decides on commas and line breaks, so the caller supplies only
 * keys, values and balanced begin and end calls. Parser descends recursively over one shared
 * position; the first failure is recorded and the levels above pass it on. Numbers stay text in
 * the tree and are converted later by number_to_f32, which saturates, or number_to_i32, which
 * reports an error.
 */
#include "editor_kit/presets/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/utf8.h"

namespace larkspur::json_text {

namespace {

// Both directions saturate at this value: the writer for infinities, the reader for numbers too
// large for a float.
constexpr float kLargestF32 = std::numeric_limits<float>::max();

// The bounds are those of one, two, three and four byte sequences. U+00E9 takes the second branch
// and gives C3 A9. Surrogates would be encoded as they come, so the string parser combines or
// rejects them before calling this.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// ---- Writing ------------------------------------------------------------------

void append_f32(std::string& out, float value) {
    // JSON has no text for NaN or infinity, so these become 0.0 and the largest finite float with
    // the same sign.
    if (std::isnan(value)) {
        value = 0.0f;
    } else if (std::isinf(value)) {
        value = std::copysign(kLargestF32, value);
    }
    // Testing the sign bit rather than `< 0` keeps negative zero, written as -0.0. From here on
    // the value is not negative, so the digits below carry no sign.
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    if (value == 0.0f) {
        out += "0.0";
        return;
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    char buf[48];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    (void)ec; // 48 bytes hold every f32
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_at + 1);
    // std::from_chars does not accept a leading plus sign, which std::to_chars writes for
    // exponents of zero and above.
    if (!exp_text.empty() && exp_text[0] == '+') {
        exp_text.remove_prefix(1);
    }
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    // Plain notation covers 0.000001 up to values below 1e13; 1e-7 and 1e+13 are the nearest
    // powers of ten written with an exponent.
    if (exponent >= -6 && exponent <= 12) {
        if (exponent >= 0) {
            const auto int_len = static_cast<std::size_t>(exponent) + 1;
            // 1500 has the digits 15 and exponent 3, so int_len is 4 and two zeros follow: 1500.0.
            // 12.5 has the digits 125 and int_len 2, and the point goes inside them. Either way a
            // fraction is present, which marks the number as a float; number_to_i32 refuses such
            // text.
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, int_len);
                out += '.';
                out.append(digits, int_len);
            }
        } else {
            out += "0.";
            // For 0.038 the digits are 38 and the exponent is -2, so one zero goes between the
            // point and the digits.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(exponent < 0 ? -exponent : exponent);
}

void append_i32(std::string& out, std::int32_t value) {
    out += std::to_string(value);
}

// Appends the text in quotes with JSON escapes. Bytes from 0x80 up are handled a whole sequence at
// a time, the others singly.
void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        if (c >= 0x80) {
            const std::size_t len = platform::utf8_sequence_length(text);
            if (len == 0) {
                // The replacement character U+FFFD stands in for a single byte, and reading
                // resumes at the next one, so a bad byte does not swallow valid text after it.
                out += "\xEF\xBF\xBD";
                text.remove_prefix(1);
            } else {
                out.append(text.substr(0, len));
                text.remove_prefix(len);
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        text.remove_prefix(1);
    }
    out += '"';
}

void Writer::new_line() {
    if (!pretty_) {
        return;
    }
    out_ += '\n';
    // Two spaces per open container, so the stack must already be in its new state when this is
    // called.
    out_.append(open_.size() * 2, ' ');
}

// Runs before every key and value. A value that follows its key needs no separator, as the key has
// already written the comma and line break for the pair; the flag is cleared so that the next call
// separates again.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (open_.empty()) {
        return; // the root
    }
    if (!open_.back().empty) {
        out_ += ',';
    }
    // Cleared on the first element, so the comma appears from the second one on and close knows to
    // put the bracket on its own line.
    open_.back().empty = false;
    new_line();
}

// Needs an open container, since back() on an empty stack is undefined; each end call must match
// its begin.
void Writer::close(char bracket) {
    const bool was_empty = open_.back().empty;
    // Popped before the line break so that the bracket lines up with the line that opened it. An
    // empty container gets no line break and reads {} or [].
    open_.pop_back();
    if (!was_empty) {
        new_line();
    }
    out_ += bracket;
}

void Writer::begin_object() {
    before_value();
    // The bracket is written before the push, so the container counts as an element of its parent
    // and not of itself.
    out_ += '{';
    open_.push_back({});
}

void Writer::end_object() {
    close('}');
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    open_.push_back({});
}

void Writer::end_array() {
    close(']');
}

// In pretty mode an object with key a and value 1 comes out as {, a line with two spaces and "a":
// 1, and a line with }. The key must be followed by exactly one value, which uses up after_key_.
void Writer::key(std::string_view name) {
    before_value();
    append_string(out_, name);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::string(std::string_view text) {
    before_value();
    append_string(out_, text);
}

void Writer::f32(float value) {
    before_value();
    append_f32(out_, value);
}

void Writer::i32(std::int32_t value) {
    before_value();
    append_i32(out_, value);
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

// ---- Reading ------------------------------------------------------------------

namespace {

// Reads one document from a view that must outlive the parser. Each method starts at pos_, moves
// it past what it read and returns false on failure. pos_ never passes the end of the text, which
// the substr calls and the subtraction in hex4 rely on.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<Value> document() {
        Value root;
        if (!value(root, 0)) {
            return make_error(error_);
        }
        skip_whitespace();
        // One value must fill the text apart from white space, so 1 2 is an error.
        if (pos_ != text_.size()) {
            fail("trailing characters");
            return make_error(error_);
        }
        return root;
    }

private:
    bool fail(std::string_view what) {
        // Only the first message is kept, with the byte where it arose. Returning false lets
        // callers fail and leave in one statement.
        if (error_.empty()) {
            error_ = std::string(what) + " at byte " + std::to_string(pos_);
        }
        return false;
    }

    void skip_whitespace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                break;
            }
            ++pos_;
        }
    }

    bool at_end() const { return pos_ >= text_.size(); }

    bool literal(std::string_view word) {
        // What follows the word is left to the caller: in truex the literal matches, and the x is
        // then reported as trailing characters.
        if (text_.substr(pos_, word.size()) != word) {
            return fail("expected value");
        }
        pos_ += word.size();
        return true;
    }

    // `depth` counts the arrays and objects that enclose this value.
    bool value(Value& out, int depth) {
        skip_whitespace();
        if (at_end()) {
            return fail("EOF while parsing a value");
        }
        switch (text_[pos_]) {
        // A container counts itself in the depth it gets, so the outermost has depth 1.
        case '{': return object(out, depth + 1);
        case '[': return array(out, depth + 1);
        case '"': out.type = Value::Type::String; return string(out.text);
        case 't':
            out.type = Value::Type::Boolean;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.type = Value::Type::Boolean;
            out.boolean = false;
            return literal("false");
        case 'n': out.type = Value::Type::Null; return literal("null");
        // Any other character goes to number, which reports "expected value" when it is neither a
        // minus sign nor a digit.
        default: out.type = Value::Type::Number; return number(out.text);
        }
    }

    bool object(Value& out, int depth) {
        // Bounds the recursion, and with it the stack a deeply nested text can use. A depth of
        // exactly kMaxNesting is still accepted.
        if (depth > kMaxNesting) {
            return fail("recursion limit exceeded");
        }
        out.type = Value::Type::Object;
        ++pos_; // '{'
        skip_whitespace();
        if (!at_end() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_whitespace();
            // This also refuses a trailing comma: after {"a":1, the closing brace is not a quote.
            if (at_end() || text_[pos_] != '"') {
                return fail("key must be a string");
            }
            Member member;
            if (!string(member.key)) {
                return false;
            }
            skip_whitespace();
            if (at_end() || text_[pos_] != ':') {
                return fail("expected ':'");
            }
            ++pos_;
            if (!value(member.value, depth)) {
                return false;
            }
            // Members keep their order in the text, and a repeated key is stored again rather than
            // replacing the first.
            out.members.push_back(std::move(member));
            skip_whitespace();
            if (at_end()) {
                return fail("EOF while parsing an object");
            }
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool array(Value& out, int depth) {
        if (depth > kMaxNesting) {
            return fail("recursion limit exceeded");
        }
        out.type = Value::Type::Array;
        ++pos_; // '['
        skip_whitespace();
        if (!at_end() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            Value item;
            // After a comma a value is required, so [1,] fails here with "expected value" at the
            // bracket.
            if (!value(item, depth)) {
                return false;
            }
            out.items.push_back(std::move(item));
            skip_whitespace();
            if (at_end()) {
                return fail("EOF while parsing a list");
            }
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool hex4(std::uint32_t& out) {
        // Checked once for all four digits, so the loop can read without testing for the end.
        if (text_.size() - pos_ < 4) {
            return fail("EOF while parsing a string");
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fail("invalid escape");
            }
        }
        return true;
    }

    bool string(std::string& out) {
        ++pos_; // opening quote
        for (;;) {
            if (at_end()) {
                return fail("EOF while parsing a string");
            }
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) {
                return fail("control character in a string");
            }
            // Bytes of multi-byte UTF-8 characters are copied one at a time. None of them can be
            // mistaken for a quote or a backslash, as they are all 0x80 or above.
            if (c != '\\') {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            ++pos_;
            if (at_end()) {
                return fail("EOF while parsing a string");
            }
            const char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) {
                    return false;
                }
                // A low surrogate is valid only as the second half of a pair, which the branch
                // below reads together with the first.
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail("lone trailing surrogate in hex escape");
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") {
                        return fail("lone leading surrogate in hex escape");
                    }
                    pos_ += 2;
                    std::uint32_t low = 0;
                    if (!hex4(low)) {
                        return false;
                    }
                    if (low < 0xDC00 || low > 0xDFFF) {
                        return fail("lone leading surrogate in hex escape");
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default: return fail("invalid escape");
            }
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Checks the JSON grammar and stores the text unconverted, so the range and type are judged
    // only when a caller asks for a float or an integer.
    bool number(std::string& out) {
        const std::size_t start = pos_;
        if (!at_end() && text_[pos_] == '-') {
            ++pos_;
        }
        if (at_end() || !is_digit(text_[pos_])) {
            return fail("expected value");
        }
        // A leading zero stands alone: in 012 the number ends after the 0, and the caller rejects
        // the digit that follows.
        if (text_[pos_] == '0') {
            ++pos_;
        } else {
            while (!at_end() && is_digit(text_[pos_])) {
                ++pos_;
            }
        }
        if (!at_end() && text_[pos_] == '.') {
            ++pos_;
            if (at_end() || !is_digit(text_[pos_])) {
                return fail("invalid number");
            }
            while (!at_end() && is_digit(text_[pos_])) {
                ++pos_;
            }
        }
        if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) {
                ++pos_;
            }
            if (at_end() || !is_digit(text_[pos_])) {
                return fail("invalid number");
            }
            while (!at_end() && is_digit(text_[pos_])) {
                ++pos_;
            }
        }
        out.assign(text_.substr(start, pos_ - start));
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The power of ten of the leading non-zero digit of a valid JSON number's text,
// saturated far beyond any floating range; 0 for a zero.
long long leading_power_of_ten(std::string_view t) {
    if (!t.empty() && t[0] == '-') {
        t.remove_prefix(1);
    }
    const std::size_t e_at = t.find_first_of("eE");
    std::string_view mantissa = t.substr(0, e_at);
    long long exponent = 0;
    if (e_at != std::string_view::npos) {
        std::string_view e = t.substr(e_at + 1);
        bool negative = false;
        if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
            negative = e[0] == '-';
            e.remove_prefix(1);
        }
        for (char c : e) {
            // Capped at each digit, so an exponent of any length cannot overflow.
            exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000LL);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    const std::size_t point = mantissa.find('.');
    std::string_view int_part = mantissa.substr(0, point);
    std::string_view frac_part =
        point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    // The grammar allows no leading zeros, so any other integer part starts with a non-zero digit:
    // 123.4 gives 0 + 3 - 1 = 2.
    if (int_part != "0") {
        return exponent + static_cast<long long>(int_part.size()) - 1;
    }
    const std::size_t first = frac_part.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return 0;
    }
    // For 0.001e5 two zeros precede the 1, giving 5 - 2 - 1 = 2, and the number is indeed 100.
    return exponent - static_cast<long long>(first) - 1;
}

} // namespace

Result<Value> parse(std::string_view text) {
    return Parser(text).document();
}

// Expects number text as the parser stores it. It tries float, then double, and last looks at the
// magnitude alone, so every such text gives a finite float.
float number_to_f32(std::string_view t) {
    const char* first = t.data();
    const char* last = t.data() + t.size();
    float f = 0.0f;
    auto [p, ec] = std::from_chars(first, last, f);
    if (ec == std::errc() && p == last) {
        return f;
    }
    const bool negative = !t.empty() && t[0] == '-';
    // Out of the f32 range: overflow or underflow (subnormals included on some
    // libraries). A double holds every f32 exactly, so round through it.
    double d = 0.0;
    auto [pd, ecd] = std::from_chars(first, last, d);
    if (ecd == std::errc() && pd == last) {
        // 1e39 fits a double but not a float and becomes the largest float. Testing first also
        // keeps the cast below within range, as it is undefined beyond it.
        if (std::fabs(d) > static_cast<double>(kLargestF32)) {
            return negative ? -kLargestF32 : kLargestF32;
        }
        return static_cast<float>(d);
    }
    // Even a double could not hold the number, so only the direction matters: 1e400 has power 400
    // and saturates, while 1e-400 has power -400 and becomes a zero with the sign kept.
    if (leading_power_of_ten(t) > 0) {
        return negative ? -kLargestF32 : kLargestF32;
    }
    return negative ? -0.0f : 0.0f;
}

Result<std::int32_t> number_to_i32(std::string_view t) {
    // Judged by the spelling, not the value: 1.0 and 1e2 are refused although they are whole
    // numbers.
    if (t.find_first_of(".eE") != std::string_view::npos) {
        return make_error("invalid type: floating point `" + std::string(t) + "`, expected i32");
    }
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // An integer outside the int32 range, such as 2147483648, fails here instead of saturating as
    // the float conversion does.
    if (ec != std::errc() || p != t.data() + t.size()) {
        return make_error("invalid value: integer `" + std::string(t) + "`, expected i32");
    }
    return v;
}

// The names carry their article so that they can be put straight into a sentence.
std::string_view type_name(const Value& value) {
    switch (value.type) {
    case Value::Type::Null: return "null";
    case Value::Type::Boolean: return "a boolean";
    case Value::Type::Number: return "a number";
    case Value::Type::String: return "a string";
    case Value::Type::Array: return "a sequence";
    case Value::Type::Object: return "a map";
    }
    return "a value";
}

} // namespace larkspur::json_text
