// The editor's colours and font lists, named once.
#pragma once

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::palette {

using paint::Color;

// A fallback list in order of preference, ending in a generic family so that text still has a face
// where none of the named fonts is installed.
inline constexpr const char* font_ui = "Inter, Segoe UI, Roboto, Helvetica, Arial, sans-serif";
inline constexpr const char* font_mono = "Cascadia Mono, Consolas, Segoe UI, monospace";

inline constexpr Color accent_cyan = Color::rgb(0x24DDF2);
inline constexpr Color accent_violet = Color::rgb(0x9462EF);
// The header toggles keep their own constant with this same value, as they do for panel_bg,
// border, border_subtle, text_primary and text_label, so a change here must be repeated there.
inline constexpr Color accent_magenta = Color::rgb(0xE52ACB);
inline constexpr Color text_primary = Color::rgb(0xE8EDF5);
inline constexpr Color text_label = Color::rgb(0x96A7C3);
inline constexpr Color text_scale = Color::rgb(0x8FA3C4);
inline constexpr Color text_hint = Color::rgb(0x5F6F93);
inline constexpr Color display_bg = Color::rgb(0x0C0E24);
inline constexpr Color track_bg = Color::rgb(0x0A0D1F);
inline constexpr Color panel_bg = Color::rgb(0x12142A);
inline constexpr Color panel_gradient_top = Color::rgb(0x181A30);
inline constexpr Color border_subtle = Color::rgb(0x1E2340);
inline constexpr Color border = Color::rgb(0x2C3350);
inline constexpr Color ring_off = Color::rgb(0x252C49);
inline constexpr Color knob_face = Color::rgb(0x0C1123);
inline constexpr Color window_background = Color::rgb(0x0B1020);
// Built with argb because it is translucent: the leading 0x10 is an alpha of 16 in 255, about 6%
// white.
inline constexpr Color panel_highlight = Color::argb(0x10FFFFFF);
// Alpha 0x66 is 102 in 255, so black at 40%.
inline constexpr Color panel_shadow = Color::argb(0x66000000);
inline constexpr Color frame_gradient_top = Color::rgb(0x151426);
inline constexpr Color header_line = Color::rgb(0x1A1F38);

} // namespace larkspur::ui::palette
