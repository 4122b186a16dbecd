// The stereo echo panel's repeated and conditional parts: the twelve faint
// ruler marks, the six echo taps (brightness from the feedback, colours from
// ping-pong) and the "REVERSE WINDOW" note. Each reads its panel through
// owner().
#pragma once

#include <cstdint>

#include "ui/editor/parts/caption.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

struct StereoEchoPanel;

struct StereoEchoPanelRulerMark final : ComponentType<StereoEchoPanelRulerMark> {
    using Owner = StereoEchoPanel;
    OpacityItem layer;
    FilledRect mark;
    Property<std::int32_t> row;
    Property<std::int32_t> data;

    static constexpr auto description = shape::opacity(shape::filled());
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&StereoEchoPanelRulerMark::layer, &StereoEchoPanelRulerMark::mark);
    }
    RectF item_geometry(std::uint32_t index);
    void init();
};

struct StereoEchoPanelTap final : ComponentType<StereoEchoPanelTap> {
    using Owner = StereoEchoPanel;
    OpacityItem group;
    BorderRect ring;
    BorderRect dot;
    Property<std::int32_t> row;
    Property<std::int32_t> data;

    static constexpr auto description = shape::opacity(shape::border(shape::border()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(&StereoEchoPanelTap::group, &StereoEchoPanelTap::ring, &StereoEchoPanelTap::dot);
    }
    RectF item_geometry(std::uint32_t index);
    void init();
};

namespace captions {
// At the panel's bottom left, at its natural size.
struct ReverseNote {
    using Owner = StereoEchoPanel;
    static constexpr const char* text = "REVERSE WINDOW";
    static constexpr CaptionLook look{palette::font_ui,
                                      10,
                                      800,
                                      palette::accent_violet,
                                      1.4f,
                                      paint::HAlign::left,
                                      paint::VAlign::top,
                                      paint::TextOverflow::clip};
    template <class O, class C> static RectF box(O& panel, C& caption) {
        const RectF f = panel.frame();
        const paint::SizeF size = caption.natural_size();
        return {float(0.08 * double(f.width)), float(double(f.height) - 24), size.width, size.height};
    }
};
} // namespace captions

using StereoEchoPanelReverseNote = Caption<captions::ReverseNote>;

} // namespace larkspur::ui
