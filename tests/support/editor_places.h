// Where the editor's items are in its window, asked of a headless MainWindow
// of the same library rather than written down: a test that clicks the real
// program's window drives this one to the same state and reads the item's
// window rectangle here. Only items whose place does not depend on measured
// text are meant (knobs, toggles, buttons, rows, fields): the headless measurer
// is not the real fonts. Header-only; needs larkspur_ui_editor.
#pragma once

#include <cstdint>
#include <utility>

#include "ui/editor/main_window.h"
#include "ui/toolkit/item_position.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::test {

class EditorPlaces {
public:
    EditorPlaces() {
        ui::HeadlessWindowAdapter::install();
        auto made = ui::MainWindow::create();
        if (made.ok()) window_ = made.value();
    }
    ~EditorPlaces() {
        window_.reset();
        ui::set_window_adapter_factory(nullptr);
    }
    EditorPlaces(const EditorPlaces&) = delete;
    EditorPlaces& operator=(const EditorPlaces&) = delete;

    bool ok() const { return bool(window_); }
    // The headless window, to put in the state the real one is in.
    ui::MainWindow& window() { return *window_; }
    // A node's rectangle in window pixels.
    ui::paint::RectF rect(std::uint32_t node) const { return ui::item_window_rect(window_.ref(), node); }
    // A node's centre in window pixels, rounded down.
    std::pair<int, int> centre(std::uint32_t node) const {
        const ui::paint::RectF r = rect(node);
        return {int(r.x + r.width / 2), int(r.y + r.height / 2)};
    }

private:
    ui::MainWindowStrong window_;
};

} // namespace larkspur::test
