// The preset drop-down: the window's last child, so that its popup (its
// dynamic node) is drawn over everything and gets the pointer first. It
// neither opens nor closes itself: `open` is the owner's, a click on the
// backdrop asks to close, a click on a row marks it, reports its name and
// then asks to close. The marked row follows the current name. The layer
// covers the window and draws the popup at `scale` (the window's design
// scale; 1: window pixels), so popup_x, popup_y and the sizes are in those
// scaled coordinates.
#pragma once

#include <cmath>

#include "ui/editor/parts/preset_menu_parts.h"
#include "ui/editor/widgets/preset_menu_geometry.h"
#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/model.h"

namespace larkspur::ui {

struct PresetMenu final : InlinePart<PresetMenu> {
    TransformItem root;
    ConditionalNode<PresetMenuPopup> popup;

    Property<SharedText> current_name;
    Property<ModelHandle<SharedText>> names{VectorModel<SharedText>::make()};
    Property<bool> open;
    Property<float> max_list_height{200};
    Property<float> backdrop_min_height{200};
    Property<float> popup_width{160};
    Property<float> popup_x{210};
    Property<float> popup_y{56};
    Property<float> scale{1};
    Callback<void()> close_requested;
    Callback<void(SharedText)> chosen;
    // The name whose row is filled: the current name until a row is clicked,
    // then whatever was clicked or the current name became last.
    Property<SharedText> marked_name;

    static constexpr auto description = shape::transform(shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&PresetMenu::root); }
    static constexpr auto dynamic_nodes() { return dynamic_members(&PresetMenu::popup); }

    RectF frame() { return holder->self_ref().ops().item_geometry(*holder, tree_index); }
    // The scale the popup is drawn at: `scale`, or 1 when that is no usable factor.
    float drawing_scale() {
        const float s = scale.get();
        return std::isfinite(s) && s > 0 ? s : 1.0f;
    }
    // A point of the layer (window pixels) in the popup's coordinates.
    PointF to_popup(PointF p) {
        const float s = drawing_scale();
        return {p.x / s, p.y / s};
    }
    int row_count() {
        const ModelHandle<SharedText>& m = names.get();
        return m ? int(m->row_count()) : 0;
    }
    float content_height() { return preset_menu_content_height(row_count()); }
    float list_height() { return preset_menu_list_height(content_height(), max_list_height.get()); }
    bool list_overflows() { return content_height() > list_height(); }
    float visible_fraction() { return preset_menu_visible_fraction(list_height(), content_height()); }

    void init() {
        root.scale_x.set_binding([this] { return drawing_scale(); });
        root.scale_y.set_binding([this] { return drawing_scale(); });
        marked_name.set_binding([this] { return current_name.get(); });
        popup.condition.set_binding([this] { return open.get(); });
    }
    // Keeps the mark on the current name from now on; a later equal name moves nothing.
    void install_watchers() {
        current_name_watcher.init([this] { return current_name.get(); },
                                  [this](const SharedText& name) { marked_name.set(name); }, holder->self);
    }

private:
    ChangeTracker<SharedText> current_name_watcher;
};

} // namespace larkspur::ui
