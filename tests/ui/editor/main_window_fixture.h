// A real main window on a headless window adapter that measures text with the
// painter's font engine (so laid-out captions fit what is drawn), with what
// its parameter callback was told, node answers by name, helpers that find a
// control's place from the tree and drive it with window pixels (design
// pixels times the window's scale), and pictures of the window (or a part of
// it) for the test output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_output.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/paint/image.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui::test {

using W = MainWindowItems;

struct Sent {
    std::string id;
    std::int32_t index;
    float value;
};

inline const char* paint_target() {
#if defined(_WIN32)
    return "gdiplus";
#else
    return "cairo";
#endif
}

inline bool near(Color a, Color b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline Modifiers shift() {
    Modifiers m;
    m.shift = true;
    return m;
}
inline Modifiers control() {
    Modifiers m;
    m.control = true;
    return m;
}

class MainWindowFixture : public ::testing::Test {
protected:
    using W = MainWindowItems;

    void SetUp() override {
        HeadlessWindowAdapter::install_with_font_engine();
        auto made = MainWindow::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        window = made.value();
        Rc<WindowAdapter> a = window->globals->existing_window_adapter();
        ASSERT_TRUE(a);
        adapter = static_cast<HeadlessWindowAdapter*>(a.get());
        window->param_changed.set_handler([this](SharedText id, std::int32_t index, float v) {
            sent.push_back({std::string(id.str()), index, v});
        });
        settle();
    }
    void TearDown() override {
        adapter = nullptr;
        window.reset();
        set_window_adapter_factory(nullptr);
    }

    // ---- The window and its tree ------------------------------------------------
    UiWindow& ui() { return adapter->window(); }
    // Runs the dynamic pass and the change trackers, as the window does before a frame.
    void settle() { ui().update(); }
    float scale() { return window->ui_scale.get(); }
    const ComponentRef& root() { return window.ref(); }
    MainWindowItems& v() { return window->view; }
    RectF rect(std::uint32_t node) { return root().ops().item_geometry(*root().get(), node); }
    RectF window_rect(std::uint32_t node) { return item_window_rect(root(), node); }
    paint::PointF centre(std::uint32_t node) {
        RectF r = window_rect(node);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // A point offset from `p` by (dx, dy) design pixels.
    paint::PointF design_offset(paint::PointF p, float dx, float dy) {
        return {p.x + dx * scale(), p.y + dy * scale()};
    }
    std::string label_of(const ComponentRef& c, std::uint32_t node) {
        SharedText out;
        c.ops().accessible_string_property(*c.get(), node, AccessibleStringProperty::label, out);
        return std::string(out.str());
    }
    std::string label(std::uint32_t node) { return label_of(root(), node); }

    // ---- Input through the window's own dispatch ---------------------------------
    // A host write of a parameter, as the editor host makes it, settled.
    void host_set(Property<float>& p, float v) {
        p.set(v);
        settle();
    }
    // The pointer moved to a window point, then a press and release of the
    // left button there, without the settle that follows.
    void press_release(paint::PointF at) {
        PointerEvent e;
        e.position = at;
        e.kind = PointerEventKind::move;
        ui().dispatch_pointer(e);
        e.kind = PointerEventKind::press;
        e.button = PointerButton::left;
        ui().dispatch_pointer(e);
        e.kind = PointerEventKind::release;
        ui().dispatch_pointer(e);
    }
    // A click (press and release of the left button) at a window point, settled.
    void click(paint::PointF at) {
        press_release(at);
        settle();
    }
    // The centre of an item (window coordinates, at the current scale).
    paint::PointF centre_of(const ComponentRef& c, std::uint32_t node) {
        RectF r = item_window_rect(c, node);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // A click at the centre of an item.
    void click(const ComponentRef& c, std::uint32_t node) { click(centre_of(c, node)); }
    void click(std::uint32_t node) { click(root(), node); }
    void key(const char* text, Modifiers modifiers = {}) {
        KeyEvent e;
        e.text = text;
        e.modifiers = modifiers;
        ui().dispatch_key(e);
        settle();
    }

    // ---- Pictures -----------------------------------------------------------------
    // The test's own output folder (made once per test).
    const std::filesystem::path& output_dir() {
        if (output_.empty()) output_ = larkspur::test::test_output_dir();
        return output_;
    }
    // The whole window at `scale` (the design 1320 x 886 times it), written
    // as <name>-<target>.png unless `name` is empty.
    paint::ImageTarget& render(const std::string& name, float scale = 0.8f) {
        window->ui_scale.set(scale);
        const int w = int(std::lround(1320 * scale)), h = int(std::lround(886 * scale));
        v().window.width.set(float(w));
        v().window.height.set(float(h));
        settle();
        target_ = std::make_unique<paint::ImageTarget>(w, h);
        render_item_tree(target_->painter(), root());
        target_->flush();
        if (!name.empty()) {
            auto written = target_->write_png(output_dir() / (name + "-" + paint_target() + ".png"));
            EXPECT_TRUE(written.ok()) << written.error();
        }
        return *target_;
    }
    paint::ImageTarget& target() { return *target_; }
    // Window pixel of a point given in the item's own coordinates.
    Color pixel_at(std::uint32_t node, float x, float y) { return pixel_at(root(), node, x, y); }
    Color pixel_at(const ComponentRef& c, std::uint32_t node, float x, float y) {
        paint::PointF p = item_to_window(c, node).map(paint::PointF{x, y});
        return target_->pixel(int(p.x), int(p.y));
    }

    // A sheet of widget states: each add() copies a window rectangle of the
    // last render into the next cell, one row per `columns` cells.
    struct Sheet {
        int cell_w, cell_h, columns, count = 0;
        paint::Image image;
        Sheet(int w, int h, int columns_, int rows) : cell_w(w), cell_h(h), columns(columns_) {
            image.resize(w * columns_, h * rows);
            image.fill(Color::rgb(0x000000));
        }
    };
    void add_to_sheet(Sheet& sheet, const RectF& window_area) {
        target_->flush();
        const paint::Image& src = target_->image();
        const int cx = (sheet.count % sheet.columns) * sheet.cell_w,
                  cy = (sheet.count / sheet.columns) * sheet.cell_h;
        for (int y = 0; y < sheet.cell_h; ++y)
            for (int x = 0; x < sheet.cell_w; ++x) {
                int sx = int(window_area.x) + x, sy = int(window_area.y) + y;
                if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) continue;
                if (cy + y >= sheet.image.height()) continue;
                sheet.image.data()[std::size_t(cy + y) * sheet.image.width() + cx + x] = src.raw(sx, sy);
            }
        ++sheet.count;
    }
    void write_sheet(const Sheet& sheet, const std::string& name) {
        auto written = sheet.image.write_png(output_dir() / (name + "-" + paint_target() + ".png"));
        EXPECT_TRUE(written.ok()) << written.error();
    }

    MainWindowStrong window;
    HeadlessWindowAdapter* adapter = nullptr;
    std::vector<Sent> sent;

private:
    std::filesystem::path output_;
    std::unique_ptr<paint::ImageTarget> target_;
};

} // namespace larkspur::ui::test
