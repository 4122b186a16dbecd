// An envelope's picture: a dark panel with the filled area under the
// attack-decay-sustain-release polyline and the polyline over it, stretched
// over the panel (240 x 70 view box). A pure display of its five inputs; the
// holder places it.
#pragma once

#include <cstdint>

#include "ui/editor/editor_palette.h"
#include "ui/editor/widgets/envelope_paths.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

// Draws an envelope as two stacked path items driven by bindings. The four shape inputs feed
// curve_path, the curve item strokes that text, and the fill item closes the same text into an
// area, so outline and area cannot drift apart. The curve colour drives both the stroke and the
// mixed fill colour. init() sets values and bindings first and then marks as constant what no
// input drives; positions are worked out on request from the rectangle the holder gives.
struct EnvelopeDisplay final : InlinePart<EnvelopeDisplay> {
    BorderRect root;
    PathItem fill;
    PathItem curve;

    Property<Color> curve_colour{palette::accent_cyan};
    Property<float> attack{0.1f};
    Property<float> decay{0.3f};
    Property<float> sustain{0.3f};
    Property<float> release{0.3f};
    Property<SharedText> curve_path;

    static constexpr auto description = shape::border(shape::path(), shape::path());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&EnvelopeDisplay::root, &EnvelopeDisplay::fill, &EnvelopeDisplay::curve);
    }

    // Asks the holder's item tree for the rectangle at this part's own index, so the size is
    // looked up afresh on each call and not stored here.
    RectF frame() { return holder->self_ref().ops().item_geometry(*holder, tree_index); }
    RectF item_geometry(std::uint32_t local) {
        // The root is not placed here: its index, like an unknown one, gives an empty rectangle.
        if (local != node_of<&EnvelopeDisplay::fill> && local != node_of<&EnvelopeDisplay::curve>) return {};
        const RectF f = frame();
        // Insets of 6 at the sides and 8 above and below; a 252 x 86 panel shows the 240 x 70 view
        // box unscaled.
        return {6, 8, f.width - 12, f.height - 16};
    }

    void init() {
        root.background.set(Brush(palette::display_bg));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(8);
        curve_path.set_binding([this] {
            return envelope_curve_path({attack.get(), decay.get(), sustain.get(), release.get()});
        });
        fill.commands.set_binding([this] { return envelope_fill_path(curve_path.get()); });
        fill.fill.set_binding([this] { return Brush(envelope_fill_colour(curve_colour.get())); });
        curve.commands.set_binding([this] { return curve_path.get(); });
        curve.stroke.set_binding([this] { return Brush(curve_colour.get()); });
        curve.stroke_width.set(2);
        curve.fill.set(Brush(Color::argb(0)));
        // The curve's stroke width of 2 is set before this loop declares it constant; the fill
        // item keeps its default width.
        for (PathItem* p : {&fill, &curve}) {
            p->view_box.set(RectF{0, 0, 240, 70});
            p->view_box.set_constant();
            p->fill_rule.set_constant();
            p->stroke_width.set_constant();
            p->stroke_line_cap.set_constant();
            p->stroke_line_join.set_constant();
            p->stroke_miter_limit.set_constant();
            p->clip.set_constant();
            p->anti_alias.set_constant();
        }
        // Frozen apart from the loop because the items differ: fill.fill and curve.stroke are
        // bound to curve_colour and have to stay live.
        fill.stroke.set_constant();
        curve.fill.set_constant();
        root.background.set_constant();
        root.border_color.set_constant();
        root.border_width.set_constant();
        root.border_radius.set_constant();
    }
};

} // namespace larkspur::ui
