// The window's one-text components: the four section titles, the note in the
// delay-division slot while the delay runs free, the note under the pan LFO
// knobs while the rate follows the pan division, and the header bar's brand
// label. Boxes that follow the window's layout read the owner's geometry.
#pragma once

#include "ui/editor/parts/caption.h"
#include "ui/toolkit/tree/component_parts.h"

namespace larkspur::ui {

struct MainWindowItems;
struct HeaderBar;

namespace captions {

// A title spans its panel less 14 px on each side. The DELAY and MOTION panels
// have fixed widths, so their titles' boxes are constants that are frozen at
// construction; the other two follow the rest of their rows.
template <auto Panel, class O> RectF title_box(O& owner) {
    return {14, 10, owner.item_geometry(node_of<Panel>).width - 28, 16};
}

struct DelayTitle {
    using Owner = MainWindowItems;
    static constexpr const char* text = "DELAY";
    static constexpr CaptionLook look = caption_looks::section_title;
    template <class O, class C> static RectF box(O&, C&) { return {14, 10, 762, 16}; }
};
struct SidechainTitle {
    using Owner = MainWindowItems;
    static constexpr const char* text = "SIDECHAIN";
    static constexpr CaptionLook look = caption_looks::section_title;
    template <class O, class C> static RectF box(O& o, C&) { return title_box<&O::sidechain_panel>(o); }
};
struct MotionTitle {
    using Owner = MainWindowItems;
    static constexpr const char* text = "MOTION";
    static constexpr CaptionLook look = caption_looks::section_title;
    template <class O, class C> static RectF box(O&, C&) { return {14, 10, 672, 16}; }
};
struct EnvelopesTitle {
    using Owner = MainWindowItems;
    static constexpr const char* text = "DELAY ENVELOPES";
    static constexpr CaptionLook look = caption_looks::section_title;
    template <class O, class C> static RectF box(O& o, C&) { return title_box<&O::envelopes_panel>(o); }
};
struct FreeTime {
    using Owner = MainWindowItems;
    static constexpr const char* text = "TIME LIBRE";
    static constexpr CaptionLook look = caption_looks::free_time;
    template <class O, class C> static RectF box(O&, C&) { return {0, 0, 186, 30}; }
};
// The last cell of the MOTION panel's right column, where the column's layout puts it.
struct RateNote {
    using Owner = MainWindowItems;
    static constexpr const char* text = "RATE SIGUE A PAN DIVISION";
    static constexpr CaptionLook look = caption_looks::rate_note;
    static constexpr float fixed_height = 14;
    template <class O, class C> static RectF box(O& o, C&) {
        return {0, o.layout.rate_note_y(), o.layout.motion_right_column_width.get(), fixed_height};
    }
};
struct Brand {
    using Owner = HeaderBar;
    static constexpr const char* text = "Kelvar";
    static constexpr CaptionLook look = caption_looks::brand;
    template <class O, class C> static RectF box(O&, C&) { return {42, 0, 74, 34}; }
};

} // namespace captions

using DelaySectionTitle = Caption<captions::DelayTitle>;
using SidechainSectionTitle = Caption<captions::SidechainTitle>;
using MotionSectionTitle = Caption<captions::MotionTitle>;
using EnvelopeSectionTitle = Caption<captions::EnvelopesTitle>;
using FreeTimeCaption = Caption<captions::FreeTime>;
using PanRateSyncCaption = Caption<captions::RateNote>;
using HeaderBarBrandLabel = Caption<captions::Brand>;

} // namespace larkspur::ui
