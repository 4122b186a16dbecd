// Two small component families in the compact form the editor uses, and a
// root that holds them:
//   - Tint<Traits>: a conditional family, OpacityItem > BorderRect, constant
//     geometry and colours from a traits struct, frozen at creation;
//   - RingSegment<Knob>: a repeated family, TransformItem > FilledRect >
//     BorderRect, one instance per row, bindings that read the knob value of
//     the window that holds them;
//   - NameBox: a conditional type with a conditional of its own (a nested hint);
//   - SampleWindow: the root, WindowItem > (header > (dyn 0, dyn 1),
//     design transform (scale 0.8) > clip > (pad, dyn 2, dyn 3)).
#pragma once

#include <array>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_layout.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/model.h"

namespace larkspur::ui::sample {

// Instances alive and made, per family, for lifecycle checks.
struct Census {
    int alive = 0;
    // Only ever grows, so made minus alive is the number destroyed; a rebuild shows up here even
    // when alive ends unchanged.
    int made = 0;
};
// Nothing here resets these, and inline gives the whole program one copy, so a check should
// compare against counts taken beforehand.
inline Census tint_census, ring_census, hint_census, name_box_census;

// Held as a member, it ties the count to the owning component's lifetime. Copying is deleted
// because a copied instance would lower alive on destruction without having raised it.
struct Counted {
    explicit Counted(Census& c) : census(&c) {
        ++c.alive;
        ++c.made;
    }
    ~Counted() { --census->alive; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    Census* census;
};

// ---- conditional family: the tint of a header toggle ----------------------------

template <class Traits> struct Tint final : ComponentType<Tint<Traits>> {
    OpacityItem layer;
    BorderRect rect;
    Counted counted{tint_census};

    static constexpr auto tree = make_item_tree<item(item())>();
    static constexpr auto items() { return item_members(&Tint::layer, &Tint::rect); }
    // One rectangle per node, in tree order. The offset sits on the layer alone: for AbTintTraits
    // the entries are {10, 5, 44, 30} and {0, 0, 44, 30}.
    static constexpr std::array<RectF, 2> geometry{Traits::bounds,
                                                   RectF{0, 0, Traits::bounds.width, Traits::bounds.height}};
    void init() {
        rect.background.set(Traits::colour);
        rect.border_radius.set(Traits::radius);
        rect.background.set_constant();
        rect.border_radius.set_constant();
        layer.opacity.set(0.5f);
    }
};

struct AbTintTraits {
    static constexpr RectF bounds{10, 5, 44, 30};
    static constexpr Color colour = Color::rgb(0x3A7BD5);
    static constexpr float radius = 6;
};
using AbToggleTint = Tint<AbTintTraits>;

// ---- repeated family: one segment of a knob's value ring ----------------------------

struct SampleWindow;
// Declared ahead because the ring binding calls it, while its body needs the complete
// SampleWindow, which itself holds the ring repeaters.
float knob_value(const ComponentWeak& window, int knob); // reads the window's knob property

template <class Knob> struct RingSegment final : ComponentType<RingSegment<Knob>> {
    TransformItem turn;
    FilledRect track;
    BorderRect lamp;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    Counted counted{ring_census};
    int lamp_evaluations = 0;

    static constexpr auto tree = make_item_tree<item(item(item()))>();
    static constexpr auto items() {
        return item_members(&RingSegment::turn, &RingSegment::track, &RingSegment::lamp);
    }

    // Only node 0 depends on the row: row 5 puts the segment 15 to the right of Knob::x. The track
    // and lamp keep fixed rectangles starting at zero, and an unknown index yields an empty one.
    RectF item_geometry(std::uint32_t index) {
        switch (index) {
        case 0: return {Knob::x + float(row.get()) * 3, Knob::y, 3, 12};
        case 1: return {0, 0, 3, 12};
        case 2: return {0, 0, 3, 3};
        default: return {};
        }
    }
    void init() {
        track.background.set(Color::rgb(0x202020));
        track.background.set_constant();
        // The 64 rows split a turn of 270, so one step is 4.21875: row 32 turns by 135 and the
        // last row, 63, by about 265.8.
        turn.rotation.set_binding([this] { return float(row.get()) * (270.0f / 64); });
        lamp.background.set_binding([this] {
            ++lamp_evaluations;
            // The knob value is scaled to the 64 rows of the model: 0.5 gives 32, which lights
            // rows 0 to 31. The strict comparison leaves all rows dark at 0.
            float lit = knob_value(this->parent, Knob::index) * 64;
            return Brush(float(row.get()) < lit ? Knob::colour : Color::rgb(0x404040));
        });
    }
};

struct TimeKnob {
    static constexpr int index = 0;
    static constexpr float x = 0, y = 0;
    static constexpr Color colour = Color::rgb(0xFFAA00);
};
struct MixKnob {
    static constexpr int index = 1;
    static constexpr float x = 0, y = 20;
    static constexpr Color colour = Color::rgb(0x00AAFF);
};
using TimeRingSegment = RingSegment<TimeKnob>;
using MixRingSegment = RingSegment<MixKnob>;

// ---- a conditional with a nested conditional -------------------------------------------

struct SaveHint final : ComponentType<SaveHint> {
    TextItem label;
    Counted counted{hint_census};
    static constexpr auto tree = make_item_tree<acc()>();
    static constexpr auto items() { return item_members(&SaveHint::label); }
    static constexpr std::array<RectF, 1> geometry{RectF{4, 4, 60, 20}};

    void init() { label.text.set("SAVE AS"); }
    AccessibleRole accessible_role(std::uint32_t index) {
        return index == 0 ? AccessibleRole::text : AccessibleRole::none;
    }
    bool accessible_string_property(std::uint32_t index, AccessibleStringProperty which, SharedText& out) {
        if (index != 0 || which != AccessibleStringProperty::label) return false;
        out = label.text.get();
        return true;
    }
    LayoutInfo layout_info(Orientation o) {
        return text_item_layout_info(label, o, this->window_adapter_ref()->text_measurer());
    }
};

struct NameBox final : ComponentType<NameBox> {
    BorderRect frame;
    TextField field;
    ConditionalNode<SaveHint> hint;
    Counted counted{name_box_census};

    // The nested dynamic node takes index 1, so the text field is node 2. That is why geometry
    // holds an empty rectangle between frame and field, while items() lists only the two real
    // items.
    static constexpr auto tree = make_item_tree<item(dyn(), acc())>();
    static constexpr auto items() { return item_members(&NameBox::frame, &NameBox::field); }
    static constexpr auto dynamic_nodes() { return dynamic_members(&NameBox::hint); }
    static constexpr std::array<RectF, 3> geometry{RectF{300, 5, 160, 30}, RectF{}, RectF{2, 2, 156, 26}};

    // The condition reads the field's text, so the first character typed drops the hint and
    // clearing the field brings it back.
    void init() {
        hint.condition.set_binding([this] { return field.text.get().empty(); });
    }
    // Equal min and max pin the box to the frame's own size, 160 by 30; preferred keeps its
    // default.
    LayoutInfo layout_info(Orientation o) {
        float fixed = o == Orientation::horizontal ? 160.0f : 30.0f;
        LayoutInfo info;
        info.min = info.max = fixed;
        return info;
    }
};

// ---- the root ---------------------------------------------------------------------------

struct SampleWindow final : ComponentType<SampleWindow> {
    static constexpr bool is_root = true;

    WindowItem window;
    EmptyItem header;
    TransformItem design;
    ClipItem clip;
    PointerArea pad;

    ConditionalNode<AbToggleTint> ab_tint;
    ConditionalNode<NameBox> name_box;
    RepeaterNode<TimeRingSegment> time_ring;
    RepeaterNode<MixRingSegment> mix_ring;

    Property<bool> show_tint;
    Property<bool> show_name_box;
    std::array<Property<float>, 2> knob;

    static constexpr auto tree = make_item_tree<item(item(dyn(), dyn()), item(item(item(), dyn(), dyn())))>();
    static constexpr auto items() {
        return item_members(&SampleWindow::window, &SampleWindow::header, &SampleWindow::design,
                            &SampleWindow::clip, &SampleWindow::pad);
    }
    // This list has to follow the order of the dyn() places in the tree: the header's two first,
    // then the clip's two.
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&SampleWindow::ab_tint, &SampleWindow::name_box, &SampleWindow::time_ring,
                               &SampleWindow::mix_ring);
    }
    // Siblings are numbered together before their children: window 0, header 1, design 2, then the
    // header's two dynamic nodes 3 and 4 as empty entries, clip 5 and pad 6. The clip's dynamic
    // nodes come last and have no entry.
    static constexpr std::array<RectF, 7> geometry{
        RectF{0, 0, 800, 600},     RectF{0, 0, 800, 40},  RectF{0, 0, 1000, 700}, RectF{}, RectF{},
        RectF{100, 100, 200, 200}, RectF{0, 0, 400, 400},
    };

    void init() {
        design.scale_x.set(0.8f);
        design.scale_y.set(0.8f);
        design.scale_x.set_constant();
        design.scale_y.set_constant();
        ab_tint.condition.set_binding([this] { return show_tint.get(); });
        name_box.condition.set_binding([this] { return show_name_box.get(); });
        // The 64 rows match the factor in the segment's lamp and rotation bindings; change them
        // together.
        time_ring.model.set(IntModel::make(64));
        mix_ring.model.set(IntModel::make(64));
    }
};

// The window must be a live SampleWindow and knob must be 0 or 1. A vanished window ends in fatal
// instead of a made-up value.
inline float knob_value(const ComponentWeak& window, int knob) {
    ComponentRef w = window.upgrade();
    if (!w) fatal("ring segment: window gone");
    return w.as<SampleWindow>().knob[std::size_t(knob)].get();
}

} // namespace larkspur::ui::sample
