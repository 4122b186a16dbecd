// A window adapter without a native window, for tests: it records what the
// toolkit asked of it (size, title, cursor, redraws) and lets a test drive the
// window with synthetic pointer, wheel and key events. Text is measured by a
// FixedTextMeasurer, so layouts come out the same on every machine, or, for
// tests whose pictures must show texts in the boxes they are drawn in, by the
// painter's font engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/tree/events.h"
#include "ui/toolkit/layout/text_measurer.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

class HeadlessWindowAdapter final : public WindowAdapter {
public:
    enum class Text : std::uint8_t { fixed, font_engine };
    explicit HeadlessWindowAdapter(paint::SizeF size = {800, 600}, Text text = Text::fixed);

    // Installs a factory on the calling thread that makes headless adapters.
    static void install();
    static UiResult<Rc<WindowAdapter>> create();
    // The same, measuring text with the painter's font engine.
    static void install_with_font_engine();
    static UiResult<Rc<WindowAdapter>> create_with_font_engine();

    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool is_visible() const override { return visible_; }
    void set_size(paint::SizeF size) override;
    paint::SizeF size() const override { return size_; }
    void set_title(std::string_view title) override { title_ = std::string(title); }
    void set_frameless(bool frameless) override { frameless_ = frameless; }
    bool frameless() const { return frameless_; }
    void set_cursor(CursorShape cursor) override { cursor_ = cursor; }
    void request_redraw(const paint::RectF& region) override;
    NativeWindowHandle native_handle() const override { return {}; }
    TextMeasurer& text_measurer() override {
        if (text_ == Text::font_engine) return font_measurer_;
        return measurer_;
    }

    const std::string& title() const { return title_; }
    CursorShape cursor() const { return cursor_; }
    int redraw_requests() const { return redraws_; }

    // ---- synthetic input (window coordinates) ----
    void press(paint::PointF p, PointerButton button = PointerButton::left, Modifiers m = {});
    void release(paint::PointF p, PointerButton button = PointerButton::left, Modifiers m = {});
    void move(paint::PointF p, Modifiers m = {});
    void click(paint::PointF p, Modifiers m = {});
    void double_click(paint::PointF p, Modifiers m = {});
    void leave();
    void wheel(paint::PointF p, float dx, float dy, Modifiers m = {});
    void key(Key key, std::string text = {}, Modifiers m = {}); // press then release
    void type(std::string_view text);                           // one key per code point

private:
    paint::SizeF size_;
    std::string title_;
    CursorShape cursor_ = CursorShape::arrow;
    Text text_;
    FixedTextMeasurer measurer_;
    FontEngineTextMeasurer font_measurer_;
    int redraws_ = 0;
    bool visible_ = false;
    bool frameless_ = false;
};

} // namespace larkspur::ui
