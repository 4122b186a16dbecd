/*
 * Turns calls from a test into input events, handed to the adapter's UiWindow directly on the
 * caller's stack, with no queue or loop between. Larger gestures are built from smaller ones: a
 * click from press and release, typing from keys. Installing only sets the thread's factory, so it
 * must come before windows are made.
 */
#include "ui/toolkit/window/headless_window_adapter.h"

#include "ui/toolkit/window/ui_window.h"

namespace larkspur::ui {

HeadlessWindowAdapter::HeadlessWindowAdapter(paint::SizeF size, Text text) : size_(size), text_(text) {}

void HeadlessWindowAdapter::install() {
    set_window_adapter_factory(&HeadlessWindowAdapter::create);
}

UiResult<Rc<WindowAdapter>> HeadlessWindowAdapter::create() {
    return Rc<WindowAdapter>(new HeadlessWindowAdapter());
}

void HeadlessWindowAdapter::install_with_font_engine() {
    set_window_adapter_factory(&HeadlessWindowAdapter::create_with_font_engine);
}

UiResult<Rc<WindowAdapter>> HeadlessWindowAdapter::create_with_font_engine() {
    return Rc<WindowAdapter>(new HeadlessWindowAdapter({800, 600}, Text::font_engine));
}

void HeadlessWindowAdapter::set_size(paint::SizeF size) {
    // Stored first, so that a resize handler reading size() gets the new value.
    size_ = size;
    window().dispatch_resize(size);
}

void HeadlessWindowAdapter::request_redraw(const paint::RectF&) {
    // Counts calls whatever their region; repeated requests are not merged.
    ++redraws_;
}

void HeadlessWindowAdapter::press(paint::PointF p, PointerButton b, Modifiers m) {
    window().dispatch_pointer({PointerEventKind::press, p, b, m});
}
void HeadlessWindowAdapter::release(paint::PointF p, PointerButton b, Modifiers m) {
    window().dispatch_pointer({PointerEventKind::release, p, b, m});
}
void HeadlessWindowAdapter::move(paint::PointF p, Modifiers m) {
    window().dispatch_pointer({PointerEventKind::move, p, PointerButton::none, m});
}
void HeadlessWindowAdapter::click(paint::PointF p, Modifiers m) {
    press(p, PointerButton::left, m);
    release(p, PointerButton::left, m);
}
void HeadlessWindowAdapter::double_click(paint::PointF p, Modifiers m) {
    click(p, m);
    click(p, m);
}
void HeadlessWindowAdapter::leave() {
    window().dispatch_pointer({PointerEventKind::leave, {}, PointerButton::none, {}});
}
void HeadlessWindowAdapter::wheel(paint::PointF p, float dx, float dy, Modifiers m) {
    window().dispatch_wheel({p, dx, dy, m});
}
void HeadlessWindowAdapter::key(Key k, std::string text, Modifiers m) {
    // One event serves both halves, so the release carries the same text and modifiers as the
    // press.
    KeyEvent e{KeyEventKind::press, k, std::move(text), m, false};
    window().dispatch_key(e);
    e.kind = KeyEventKind::release;
    window().dispatch_key(e);
}
void HeadlessWindowAdapter::type(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Starting past i takes at least one byte per round, even a stray continuation byte. For
        // "aé" (61 C3 A9) the first key gets byte 0, then j goes from 2 to 3 and the second key
        // gets both remaining bytes.
        std::size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        key(Key::character, std::string(text.substr(i, j - i)));
        i = j;
    }
}

} // namespace larkspur::ui
