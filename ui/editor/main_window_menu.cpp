// The preset drop-down's wiring: the current name, the window's list, the
// open flag, the panel 2 px under the header's preset name and as wide as it,
// drawn at the design's scale, and the handlers that close it and pass a
// chosen name on. The name box opens and closes it.
#include "ui/editor/main_window.h"
#include "ui/editor/main_window_wiring.h"
#include "ui/toolkit/tree/item_position.h"

namespace larkspur::ui {

void bind_preset_menu(MainWindow& w) {
    MainWindowItems& v = w.view;
    PresetMenu& menu = v.preset_menu;
    w.preset_anchor.set_binding([&w] {
        ComponentRef root = w.self.upgrade();
        return root ? item_window_position(root, node_of<&MainWindowItems::name_area>) : PointF{};
    });
    menu.current_name.set_binding([&w] { return w.current_preset.get(); });
    menu.names.set_binding([&w] { return w.preset_names.get(); });
    menu.open.set_binding([&w] { return w.preset_menu_open.get(); });
    menu.max_list_height.set(380);
    menu.backdrop_min_height.set(886);
    menu.popup_width.set(140);
    // The popup is drawn at the design's own scale, so that it is as wide as
    // the name box and 2 px under it (design pixels) at every scale: the
    // anchor is a window point, the popup's place is in design coordinates.
    menu.scale.set_binding([&w] { return w.ui_scale.get(); });
    menu.popup_x.set_binding([&menu, &w] { return menu.to_popup(w.preset_anchor.get()).x; });
    menu.popup_y.set_binding([&menu, &w] { return menu.to_popup(w.preset_anchor.get()).y + 32 + 2; });
    menu.close_requested.set_handler([&w] { w.preset_menu_open.set(false); });
    menu.chosen.set_handler([&w](SharedText name) { w.on_preset_chosen(std::move(name)); });
    v.name_pointer.clicked.set_handler([&w] { w.preset_menu_clicked(); });
}

} // namespace larkspur::ui
