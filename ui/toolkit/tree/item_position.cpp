#include "ui/toolkit/tree/item_position.h"

#include "platform/fatal.h"
#include "ui/toolkit/tree/item_walk.h"

namespace larkspur::ui {

paint::Affine item_to_window(const ComponentRef& component, std::uint32_t index) {
    if (!component) fatal("item_to_window: no component (absent value)");
    // to_window(n) = to_window(parent) * children_transform(parent) * translation(geometry(n))
    ComponentRef c = component;
    std::uint32_t n = index;
    paint::Affine acc;
    for (;;) {
        RectF g = c.ops().item_geometry(*c.get(), n);
        acc = paint::Affine::translation(g.x, g.y) * acc;
        std::uint32_t parent = 0;
        if (n == 0) {
            ItemWeak holder;
            c.ops().parent_node(*c.get(), holder);
            ComponentRef up = holder.component.upgrade();
            if (!up) return acc; // the window's root
            c = up;
            parent = c.ops().item_nodes(*c.get())[holder.index].parent_index();
        } else {
            parent = c.ops().item_nodes(*c.get())[n].parent_index();
        }
        acc = children_transform(c.ops().get_item_ref(*c.get(), parent)) * acc;
        n = parent;
    }
}

paint::PointF item_window_position(const ComponentRef& component, std::uint32_t index) {
    return item_to_window(component, index).map({0, 0});
}

paint::RectF item_window_rect(const ComponentRef& component, std::uint32_t index) {
    RectF g = component.ops().item_geometry(*component.get(), index);
    return item_to_window(component, index).map_bounds({0, 0, g.width, g.height});
}

} // namespace larkspur::ui
