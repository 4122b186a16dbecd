// One tick of a knob's value ring: a frame turned to the tick's place on the
// dial's 270-degree travel, a transparent box, and the tick itself, lit in
// the knob's accent while the knob's own value reaches it. One type per knob
// (a template over the knob's traits, knob_table.h); 64 rows per knob.
#pragma once

#include <array>
#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/editor/knob_table.h"
#include "ui/editor/parts/ring_segment_values.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

template <class Knob> struct KnobCell;

// The tick of a dial of side `side`: width, height and corner radius.
struct RingTick {
    float side, width, height, radius;
};
constexpr RingTick ring_tick(KnobSize size) {
    const float side = knob_geometry(size).dial.width;
    return side >= 60 ? RingTick{side, 2, 5, 1} : RingTick{side, 1, 3, 0.5f};
}

template <class Knob> struct KnobRingSegment final : ComponentType<KnobRingSegment<Knob>> {
    using Owner = KnobCell<Knob>;
    TransformItem frame;
    FilledRect box;
    BorderRect tick;
    Property<std::int32_t> row;
    Property<std::int32_t> data; // the segment's index, 0 .. 63

    static constexpr RingTick tick_size = ring_tick(Knob::size);
    static constexpr Color lit_colour =
        Knob::accent == KnobAccent::cyan ? palette::accent_cyan : palette::accent_violet;

    static constexpr auto description = shape::transform(shape::filled(shape::border()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&KnobRingSegment::frame, &KnobRingSegment::box, &KnobRingSegment::tick);
    }
    static constexpr float s = tick_size.side;
    static constexpr std::array<RectF, 3> geometry{
        RectF{0, 0, s, s}, RectF{0, 0, s, s},
        RectF{s / 2 - tick_size.width / 2, 3, tick_size.width, tick_size.height}};

    // The knob's own value (not the window's parameter); 0 once the window
    // that holds the knob is going.
    float knob_value() {
        if (!this->parent.alive()) return 0;
        return this->owner().value.get();
    }

    void init() {
        frame.origin.set(PointF{s / 2, s / 2});
        frame.rotation.set_binding([this] { return ring_segment_angle(data.get()); });
        box.background.set(Brush(Color::argb(0)));
        tick.border_radius.set(tick_size.radius);
        tick.background.set_binding([this] {
            return Brush(ring_segment_lit(knob_value(), data.get()) ? lit_colour : palette::ring_off);
        });
        frame.origin.set_constant();
        frame.scale_x.set_constant();
        frame.scale_y.set_constant();
        box.background.set_constant();
        tick.border_width.set_constant();
        tick.border_radius.set_constant();
        tick.border_color.set_constant();
    }
};

} // namespace larkspur::ui
