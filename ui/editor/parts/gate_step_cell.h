// One step of the gate pattern's row: a rounded cell, cyan while its step is
// set, dimmed while the gate is off, that toggles its step on a click and
// reports the whole pattern. It reads the window through a weak link.
#pragma once

#include <cstdint>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

struct MainWindowItems;

struct GateStepCell final : ComponentType<GateStepCell> {
    using Owner = MainWindowItems;
    OpacityItem group;
    BorderRect step;
    PointerArea touch;
    Property<std::int32_t> row;
    Property<std::int32_t> data;

    static constexpr auto description = shape::opacity(shape::border(), shape::pointer());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&GateStepCell::group, &GateStepCell::step, &GateStepCell::touch);
    }

    // This step's weight (2^i from the window's weight list; 0 without one) and whether it is set.
    double weight();
    bool on();
    RectF item_geometry(std::uint32_t index);
    void init(); // gate_step_cell.cpp
};

} // namespace larkspur::ui
