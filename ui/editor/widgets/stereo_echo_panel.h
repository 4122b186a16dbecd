// The DELAY panel's picture of the two echo lines: a ruler strip with its
// marks, the title, the time caption and read-out, a divider, the LEFT and
// RIGHT captions, the echo taps and the reverse-window note.
#pragma once

#include "ui/toolkit/component_type.h"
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
};

} // namespace larkspur::ui
