// A real main window on a headless window adapter, with what its public
// callbacks were told and helpers that find a control's place from the tree
// and drive it with window pixels (design pixels times the window's scale).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/editor/main_window.h"
#include "ui/toolkit/item_position.h"
#include "ui/toolkit/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui::test {

using W = MainWindowItems;

struct Sent {
    std::string id;
    std::int32_t index;
    float value;
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessWindowAdapter::install();
        auto made = MainWindow::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        window = made.value();
        Rc<WindowAdapter> a = window->globals->existing_window_adapter();
        ASSERT_TRUE(a);
        adapter = static_cast<HeadlessWindowAdapter*>(a.get());
        window->param_changed.set_handler([this](SharedText id, std::int32_t index, float v) {
            sent.push_back({std::string(id.str()), index, v});
        });
        ui().update();
    }
    void TearDown() override {
        adapter = nullptr;
        window.reset();
        set_window_adapter_factory(nullptr);
    }
    UiWindow& ui() { return adapter->window(); }
    float scale() { return window->ui_scale.get(); }
    paint::RectF window_rect(std::uint32_t node) { return item_window_rect(window.ref(), node); }
    paint::PointF centre(std::uint32_t node) {
        paint::RectF r = window_rect(node);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // A point offset from `p` by (dx, dy) design pixels.
    paint::PointF design_offset(paint::PointF p, float dx, float dy) {
        return {p.x + dx * scale(), p.y + dy * scale()};
    }
    // A host write of a parameter, as the editor host makes it, settled.
    void host_set(Property<float>& p, float v) {
        p.set(v);
        ui().update();
    }
    void settle() { ui().update(); }

    MainWindowStrong window;
    HeadlessWindowAdapter* adapter = nullptr;
    std::vector<Sent> sent;
};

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

} // namespace larkspur::ui::test
