// SharedText: an immutable UTF-8 text shared by reference, cheap to copy into
// and out of properties. Compared by content. UI thread values; the count is
// the standard library's (atomic), so a text may also travel in a posted closure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace larkspur::ui {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view text) { assign(text); }                  // NOLINT: a text literal is a text
    SharedText(const char* text) : SharedText(std::string_view(text)) {} // NOLINT
    SharedText(std::string&& text) {                                     // NOLINT
        if (!text.empty()) data_ = std::make_shared<const std::string>(std::move(text));
    }

    static SharedText from_utf8(std::string_view text) { return SharedText(text); }
    // A number as the markup joins it to a text: the shortest decimal form
    // (of the single-precision value below 2^24 in magnitude, else of the
    // double), never an exponent, no trailing zeros, so a whole number has no
    // decimal point; the thread's decimal separator in place of the point.
    static SharedText from_float(double value);

    std::string_view view() const { return data_ ? std::string_view(*data_) : std::string_view(); }
    std::string str() const { return std::string(view()); }
    const char* c_str() const { return data_ ? data_->c_str() : ""; }
    bool empty() const { return !data_; }
    std::size_t size() const { return data_ ? data_->size() : 0; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.data_ == b.data_ || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.view() == std::string_view(b); }

private:
    void assign(std::string_view text) {
        if (!text.empty()) data_ = std::make_shared<const std::string>(text);
    }
    std::shared_ptr<const std::string> data_;
};

// The decimal separator that from_float writes on this thread ('.' unless set;
// a byte that is not an ASCII character keeps the point).
void set_decimal_separator(char separator);
char decimal_separator();

} // namespace larkspur::ui
