// Input events as the window adapters deliver them to a UiWindow and as
// pointer, key and text items receive them. Positions are logical pixels: in
// window coordinates when delivered, in the item's own coordinates when an
// item's callback sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui {

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
    bool operator==(const Modifiers&) const = default;
};

enum class PointerButton : std::uint8_t { none, left, right, middle };

// cancel: a press abandoned without a release (the window lost the pointer
// or the keyboard focus); the pressed area gets it instead of the release.
// Backends deliver plain presses only: the window itself recognises a double
// click from two of them and tells the pointer area through double_clicked.
enum class PointerEventKind : std::uint8_t { press, release, move, leave, cancel };

// When two left presses make a double click: the second press comes within
// `interval_ms` of the first and within `distance` logical pixels of it on
// each axis (the platform's settings where it has them).
struct DoubleClickSettings {
    std::uint64_t interval_ms = 400;
    float distance = 4;
};

struct PointerEvent {
    PointerEventKind kind = PointerEventKind::move;
    paint::PointF position;
    PointerButton button = PointerButton::none;
    Modifiers modifiers;
    // When the window system saw it (milliseconds of its own clock, wrapping),
    // where it says: two presses handled far apart because a frame came
    // between them still make a double click when they came close together.
    std::optional<std::uint32_t> time_ms;
};

// Wheel deltas in logical pixels as the adapter converts them (one notch = 40
// pixels); positive y means the wheel was turned away from the user.
struct WheelEvent {
    paint::PointF position;
    float delta_x = 0;
    float delta_y = 0;
    Modifiers modifiers;
};

enum class Key : std::uint8_t {
    none,      // a key that is not named here; `text` may still carry characters
    character, // `text` holds the characters typed
    backspace,
    delete_key,
    enter,
    escape,
    tab,
    back_tab,
    left,
    right,
    up,
    down,
    home,
    end,
    page_up,
    page_down,
    insert,
    shift,
    control,
    alt,
};

enum class KeyEventKind : std::uint8_t { press, release };

// Named keys as text, for handlers that match on the key's text: the window
// fills `text` with these when a backend leaves it empty (arrows U+F700 to
// U+F703, Home U+F729, End U+F72B, Page Up U+F72C, Page Down U+F72D,
// Backspace U+0008, Tab U+0009, Return U+000A, Escape U+001B, Delete U+007F,
// Back Tab U+0019). Empty for keys that type nothing.
const char* key_text(Key key);

struct KeyEvent {
    KeyEventKind kind = KeyEventKind::press;
    Key key = Key::none;
    std::string text; // UTF-8; what the key types, possibly empty
    Modifiers modifiers;
    bool repeat = false;
};

// What an item answers for an event it was offered.
enum class EventResult : std::uint8_t { reject, accept };

// grab: something that can be dragged; grabbing: while it is dragged.
enum class CursorShape : std::uint8_t { arrow, pointing_hand, ibeam, grab, grabbing };
inline constexpr int cursor_shape_count = 5;

} // namespace larkspur::ui
