// Sub-component types whose items and behaviour come with the editor's later
// steps: each has its final name and takes its place in the window's
// dynamic nodes now, as one empty item. Completing a type means replacing its
// `using` below with its own struct (in a file of its own here); nothing
// else in the window changes.
#pragma once

#include <cstdint>

#include "ui/editor/knob_table.h"
#include "ui/editor/parts/header_toggle_overlays.h"
#include "ui/editor/parts/knob_overlays.h"
#include "ui/editor/parts/knob_ring_segment.h"
#include "ui/editor/parts/gate_step_cell.h"
#include "ui/editor/parts/preset_menu_parts.h"
#include "ui/editor/parts/preset_name_editor.h"
#include "ui/editor/parts/section_captions.h"
#include "ui/editor/parts/time_division_selector.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

// A conditional sub-component still to be filled in; Name only tells the types apart.
template <class Name> struct PendingPart final : ComponentType<PendingPart<Name>> {
    EmptyItem root;
    static constexpr auto description = shape::empty();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&PendingPart::root); }
};

// The same for a repeated one: one instance per row of an integer model.
template <class Name> struct PendingRow final : ComponentType<PendingRow<Name>> {
    EmptyItem root;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    static constexpr auto description = shape::empty();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&PendingRow::root); }
};

// The knobs' three are one template each over the knob's traits
// (knob_ring_segment.h, knob_overlays.h); the header toggles' overlays are in
// header_toggle_overlays.h.

// The names the rest of the editor uses: TimeKnobRingSegment, TimeKnobHostFlash, ...
#define LARKSPUR_X(id, Name, caption, size, accent)                                                          \
    struct Name##Knob;                                                                                       \
    using Name##KnobRingSegment = KnobRingSegment<Name##Knob>;                                               \
    using Name##KnobHostFlash = KnobHostFlash<Name##Knob>;                                                   \
    using Name##KnobFocusRing = KnobFocusRing<Name##Knob>;
LARKSPUR_MAIN_WINDOW_KNOBS(LARKSPUR_X)
#undef LARKSPUR_X

} // namespace larkspur::ui
