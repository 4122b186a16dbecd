// Where the editor's items are in its window, asked of a headless MainWindow
// of the same library rather than written down: a test that clicks the real
// program's window drives this one to the same state and reads the item's
// window rectangle here. Only items whose place does not depend on measured
// text are meant (knobs, toggles, buttons, rows, fields): the headless measurer
// is not the real fonts. Header-only; needs larkspur_ui_editor.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/editor/main_window.h"
#include "ui/toolkit/tree/item_position.h"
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
    std::pair<int, int> centre(std::uint32_t node) const { return centre_of(rect(node)); }
    static std::pair<int, int> centre_of(ui::paint::RectF r) {
        return {int(r.x + r.width / 2), int(r.y + r.height / 2)};
    }
    // A node of the header's save box, in window pixels.
    ui::paint::RectF save_box(std::uint32_t node) {
        return ui::item_window_rect(window_->view.preset_name_editor.instance(), node);
    }
    // Row `row` of the preset menu open on `count` names, in window pixels (a
    // row's place depends only on its index: the names here are stand-ins).
    ui::paint::RectF preset_row(int count, int row) {
        std::vector<ui::SharedText> names;
        for (int i = 0; i < count; ++i) names.emplace_back("Preset " + std::to_string(i));
        window_->set_preset_names(ui::make_text_list(std::move(names)));
        window_->preset_menu_open.set(true);
        update();
        ui::PresetMenuPopup& popup = window_->view.preset_menu.popup.instance().as<ui::PresetMenuPopup>();
        const ui::paint::RectF r = ui::item_window_rect(popup.rows.instance(std::size_t(row)),
                                                        ui::node_of<&ui::PresetMenuItem::touch>);
        window_->preset_menu_open.set(false);
        update();
        return r;
    }

private:
    void update() {
        if (ui::Rc<ui::WindowAdapter> a = window_->globals->existing_window_adapter())
            static_cast<ui::HeadlessWindowAdapter*>(a.get())->window().update();
    }
    ui::MainWindowStrong window_;
};

} // namespace larkspur::test
