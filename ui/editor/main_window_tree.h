// The main window's item tree, written once as one nested description: the
// window, the design transform, the framed body with the header and the four
// panels, and the preset menu last (drawn above everything). Knob cells are
// inline parts whose dynamic nodes count as the window's own; the widgets'
// dynamic nodes are numbered after the window's own, widget by widget, in
// the order of the `MainWindowWidget` list. Every number comes from this
// description: code names nodes with node_of<...>, never by number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/editor/parts/knob_cell.h"
#include "ui/editor/widgets/envelope_display.h"
#include "ui/editor/widgets/gain_reduction_meter.h"
#include "ui/editor/widgets/header_bar.h"
#include "ui/editor/widgets/icon.h"
#include "ui/editor/widgets/pan_lfo_display.h"
#include "ui/editor/widgets/preset_menu.h"
#include "ui/editor/widgets/segmented_selector.h"
#include "ui/editor/widgets/stereo_echo_panel.h"
#include "ui/editor/widgets/toggle_switch.h"
#include "ui/toolkit/tree/item_tree.h"

namespace larkspur::ui {

// The widgets whose dynamic nodes the window forwards, in numbering order.
enum class MainWindowWidget : std::uint8_t {
    header_bar = 1,
    stereo_echo,
    mode_selector,
    source_selector,
    listen_switch,
    gate_division_selector,
    ping_pong_switch,
    reverse_switch,
    gate_switch,
    wave_selector,
    pan_sync_switch,
    pan_division_selector,
    preset_menu,
};

namespace main_window_shape {
using namespace shape;

consteval auto knob() {
    return part<KnobCellShape>();
}
template <class W> consteval auto widget_of(MainWindowWidget w) {
    return widget<W>(std::uint8_t(w));
}
// A toggle of the header: its dimming wrapper, the body with glow, tint,
// label, key and pointer areas and focus ring.
consteval auto header_toggle() {
    return opacity(border(dyn(), dyn(), text(), key(), pointer(), dyn()));
}
consteval auto separator() {
    return filled(filled());
}
consteval auto header() {
    auto navigator = border(empty(part<Icon>(), pointer(), filled()), filled(text(), pointer()),
                            empty(part<Icon>(), pointer(), filled()));
    auto row = empty(widget_of<HeaderBar>(MainWindowWidget::header_bar), separator(), empty(text(), text()),
                     filled(), separator(), dyn(), navigator, header_toggle(),
                     border(part<Icon>(), pointer()), border(part<Icon>(), pointer()), header_toggle());
    return filled(filled(), empty(filled(), row, filled()));
}
// A panel's frame (after its shadow in the row): the clip with the top
// highlight, the content area with its own clip, and the section title.
template <std::size_t... N> consteval auto panel(const ElementTree<N>&... content) {
    return border(clip(filled(), filled(clip(content...)), dyn()));
}
consteval auto delay_panel() {
    auto mode_row = empty(text(), widget_of<SegmentedSelector>(MainWindowWidget::mode_selector),
                          empty(dyn(), dyn()), empty(), text());
    return panel(widget_of<StereoEchoPanel>(MainWindowWidget::stereo_echo), empty(knob(), knob(), knob()),
                 empty(knob(), knob(), knob(), knob()), mode_row);
}
consteval auto sidechain_panel() {
    return panel(text(), widget_of<SegmentedSelector>(MainWindowWidget::source_selector),
                 part<GainReductionMeter>(), empty(knob(), knob(), knob(), knob()),
                 widget_of<ToggleSwitch>(MainWindowWidget::listen_switch), text());
}
consteval auto motion_panel() {
    auto left =
        empty(part<PanLfoDisplay>(), filled(text(), dyn()),
              empty(text(), widget_of<SegmentedSelector>(MainWindowWidget::gate_division_selector), empty()),
              empty(widget_of<ToggleSwitch>(MainWindowWidget::ping_pong_switch),
                    widget_of<ToggleSwitch>(MainWindowWidget::reverse_switch),
                    widget_of<ToggleSwitch>(MainWindowWidget::gate_switch)),
              empty(text(), widget_of<SegmentedSelector>(MainWindowWidget::wave_selector)));
    auto right = empty(widget_of<ToggleSwitch>(MainWindowWidget::pan_sync_switch),
                       widget_of<SegmentedSelector>(MainWindowWidget::pan_division_selector),
                       empty(knob(), knob()), dyn());
    return panel(left, right);
}
consteval auto envelope_column() {
    return empty(text(), part<EnvelopeDisplay>(), empty(knob(), knob(), knob(), knob(), filled(), knob()));
}
consteval auto envelopes_panel() {
    return panel(envelope_column(), envelope_column());
}
consteval auto main_window() {
    auto frame = border(header(), empty(shadow(), delay_panel(), shadow(), sidechain_panel()),
                        empty(shadow(), motion_panel(), shadow(), envelopes_panel()));
    return window(transform(filled(shadow(), frame)), widget_of<PresetMenu>(MainWindowWidget::preset_menu));
}
} // namespace main_window_shape

inline constexpr auto main_window_description = main_window_shape::main_window();

} // namespace larkspur::ui
