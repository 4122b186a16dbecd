#include "ui/toolkit/tree/item_position.h"

#include <vector>

#include "platform/fatal.h"
#include "ui/toolkit/tree/item_walk.h"

namespace larkspur::ui {

paint::Affine item_to_window(const ComponentRef& component, std::uint32_t index) {
    if (!component) fatal("item_to_window: no component (absent value)");
    // to_window(n) = to_window(parent) * children_transform(parent) * translation(geometry(n)),
    // read up from the item and multiplied from the root down, in the order
    // the render walk and the hit index compose it: a press found by the one
    // and the moves mapped by the other then agree to the last bit.
    std::vector<paint::Affine> up_from_item;
    ComponentRef c = component;
    std::uint32_t n = index;
    for (;;) {
        RectF g = c.ops().item_geometry(*c.get(), n);
        up_from_item.push_back(paint::Affine::translation(g.x, g.y));
        std::uint32_t parent = 0;
        if (n == 0) {
            ItemWeak holder;
            c.ops().parent_node(*c.get(), holder);
            ComponentRef up = holder.component.upgrade();
            if (!up) break; // the window's root
            c = up;
            parent = c.ops().item_nodes(*c.get())[holder.index].parent_index();
        } else {
            parent = c.ops().item_nodes(*c.get())[n].parent_index();
        }
        up_from_item.push_back(children_transform(c.ops().get_item_ref(*c.get(), parent)));
        n = parent;
    }
    paint::Affine acc;
    for (auto it = up_from_item.rbegin(); it != up_from_item.rend(); ++it) acc = acc * *it;
    return acc;
}

paint::PointF item_window_position(const ComponentRef& component, std::uint32_t index) {
    return item_to_window(component, index).map({0, 0});
}

paint::RectF item_window_rect(const ComponentRef& component, std::uint32_t index) {
    RectF g = component.ops().item_geometry(*component.get(), index);
    return item_to_window(component, index).map_bounds({0, 0, g.width, g.height});
}

} // namespace larkspur::ui
