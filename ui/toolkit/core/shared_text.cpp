#include "ui/toolkit/core/shared_text.h"

#include <charconv>
#include <cmath>

namespace larkspur::ui {

namespace {
thread_local char t_separator = '.';
} // namespace

void set_decimal_separator(char separator) {
    // Only an ASCII character can stand in for the point: any other byte would
    // leave a broken UTF-8 text, so it keeps the point.
    const auto c = static_cast<unsigned char>(separator);
    t_separator = (c != 0 && c < 0x80) ? separator : '.';
}
char decimal_separator() {
    return t_separator;
}

SharedText SharedText::from_float(double value) {
    char buf[400];
    std::to_chars_result r;
    if (std::fabs(value) < 16777216.0)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value), std::chars_format::fixed);
    else
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, r.ptr);
    if (t_separator != '.')
        if (auto dot = text.find('.'); dot != std::string::npos) text[dot] = t_separator;
    return SharedText(std::move(text));
}

} // namespace larkspur::ui
