// The preset drop-down's sub-components: the popup (backdrop, shadowed panel
// and the scrolling list), one row per preset name, and the scrollbar while
// the rows do not fit. Each reads the menu through owner().
#pragma once

#include <cstdint>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/property.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

struct PresetMenu;
struct PresetMenuPopup;

struct PresetMenuItem final : ComponentType<PresetMenuItem> {
    using Owner = PresetMenuPopup;
    BorderRect background;
    TextItem text;
    PointerArea touch;
    Property<std::int32_t> row;
    Property<SharedText> data; // the preset's name

    static constexpr auto description = shape::border(shape::text(), shape::pointer());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&PresetMenuItem::background, &PresetMenuItem::text, &PresetMenuItem::touch);
    }
    PresetMenu& menu();
    RectF item_geometry(std::uint32_t index);
    // Whether the row is one the vertical layout would stretch: fixed 24.
    LayoutInfo layout_info(Orientation orientation);
    void init();
};

struct PresetMenuPopupOverlay final : ComponentType<PresetMenuPopupOverlay> {
    using Owner = PresetMenuPopup;
    BorderRect track;
    BorderRect thumb;

    static constexpr auto description = shape::border(shape::border());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&PresetMenuPopupOverlay::track, &PresetMenuPopupOverlay::thumb);
    }
    RectF item_geometry(std::uint32_t index);
    void init();
};

struct PresetMenuPopup final : ComponentType<PresetMenuPopup> {
    using Owner = PresetMenu;
    FilledRect backdrop;
    PointerArea backdrop_touch;
    ShadowRect shadow;
    BorderRect panel;
    ScrollArea list;
    EmptyItem viewport;
    EmptyItem rows_container;
    RepeaterNode<PresetMenuItem> rows;
    ConditionalNode<PresetMenuPopupOverlay> scrollbar;

    static constexpr auto description =
        shape::filled(shape::pointer(), shape::shadow(),
                      shape::border(shape::scroll(shape::empty(shape::empty(shape::dyn()))), shape::dyn()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&PresetMenuPopup::backdrop, &PresetMenuPopup::backdrop_touch,
                            &PresetMenuPopup::shadow, &PresetMenuPopup::panel, &PresetMenuPopup::list,
                            &PresetMenuPopup::viewport, &PresetMenuPopup::rows_container);
    }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&PresetMenuPopup::rows, &PresetMenuPopup::scrollbar);
    }

    // 0 at the top of the list, 1 at its end.
    float scroll_fraction();
    RectF item_geometry(std::uint32_t index);
    void init();
};

} // namespace larkspur::ui
