/*
 * Turns a named key into the constant UTF-8 string that handlers match on, with cursor and paging
 * keys encoded as three-byte private-use characters.
 */
#include "ui/toolkit/tree/events.h"

namespace larkspur::ui {

const char* key_text(Key key) {
    switch (key) {
    case Key::up: return "\xEF\x9C\x80";        // U+F700
    case Key::down: return "\xEF\x9C\x81";      // U+F701
    case Key::left: return "\xEF\x9C\x82";      // U+F702
    case Key::right: return "\xEF\x9C\x83";     // U+F703
    case Key::home: return "\xEF\x9C\xA9";      // U+F729
    case Key::end: return "\xEF\x9C\xAB";       // U+F72B
    case Key::page_up: return "\xEF\x9C\xAC";   // U+F72C
    case Key::page_down: return "\xEF\x9C\xAD"; // U+F72D
    case Key::backspace: return "\x08";
    case Key::tab: return "\t";
    case Key::back_tab: return "\x19";
    case Key::enter: return "\n";
    case Key::escape: return "\x1B";
    case Key::delete_key: return "\x7F";
    // Reached by none, character, insert and the modifier keys; the result is an empty string, not
    // null.
    default: return "";
    }
}

} // namespace larkspur::ui
