// The DELAY panel's picture of the two echo lines: a ruler strip with its
// marks, the title, the time caption and read-out, a divider, the LEFT and
// RIGHT captions, the echo taps and the reverse-window note.
#pragma once

#include "ui/editor/editor_palette.h"
#include "ui/editor/parts/pending_part.h"
#include "ui/toolkit/component_type.h"
#include "ui/toolkit/dynamic_nodes.h"
#include "ui/toolkit/item_tree.h"

namespace larkspur::ui {

struct StereoEchoPanel final : InlinePart<StereoEchoPanel> {
    BorderRect root;
    ClipItem clip;
    FilledRect ruler;
    TextItem title;
    EmptyItem time_group;
    TextItem time_caption;
    TextItem time_text;
    FilledRect divider;
    TextItem left_caption;
    TextItem right_caption;
    RepeaterNode<StereoEchoPanelRulerMark> ruler_marks;
    RepeaterNode<StereoEchoPanelTap> taps;
    ConditionalNode<StereoEchoPanelReverseNote> reverse_note;

    static constexpr auto description = shape::border(
        shape::clip(shape::filled(shape::dyn()), shape::text(), shape::empty(shape::text(), shape::text()),
                    shape::filled(), shape::text(), shape::text(), shape::dyn(), shape::dyn()));
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() {
        return item_members(
            &StereoEchoPanel::root, &StereoEchoPanel::clip, &StereoEchoPanel::ruler, &StereoEchoPanel::title,
            &StereoEchoPanel::time_group, &StereoEchoPanel::time_caption, &StereoEchoPanel::time_text,
            &StereoEchoPanel::divider, &StereoEchoPanel::left_caption, &StereoEchoPanel::right_caption);
    }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&StereoEchoPanel::ruler_marks, &StereoEchoPanel::taps,
                               &StereoEchoPanel::reverse_note);
    }
    // The frame; what it shows comes with the widget's own step.
    void init() {
        root.background.set(Brush(palette::knob_face));
        root.border_color.set(Brush(palette::border_subtle));
        root.border_width.set(1);
        root.border_radius.set(10);
        clip.border_radius.set(10);
    }
};

} // namespace larkspur::ui
