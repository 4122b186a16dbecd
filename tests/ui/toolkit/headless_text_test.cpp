// The headless adapter's two ways of measuring text: the fixed one (every
// code point alike) and the font engine's, which a picture test needs so that
// a laid-out text fits the box it is drawn in.
#include <gtest/gtest.h>

#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

TEST(HeadlessText, FixedByDefaultTheFontEngineWhenAskedFor) {
    paint::TextStyle style;
    style.family = "sans-serif";
    style.pixel_size = 12;
    struct Case {
        UiResult<Rc<WindowAdapter>> (*make)();
        bool proportional;
    };
    for (Case c : {Case{&HeadlessWindowAdapter::create, false},
                   Case{&HeadlessWindowAdapter::create_with_font_engine, true}}) {
        auto made = c.make();
        ASSERT_TRUE(made.ok());
        TextMeasurer& m = made.value()->text_measurer();
        const float wide = m.measure("WWWW", style).width, narrow = m.measure("iiii", style).width;
        EXPECT_GT(narrow, 0);
        EXPECT_EQ(wide > narrow * 1.5f, c.proportional);
    }
    // The installed factory makes what install_with_font_engine asked for.
    HeadlessWindowAdapter::install_with_font_engine();
    auto made = window_adapter_factory()();
    set_window_adapter_factory(nullptr);
    ASSERT_TRUE(made.ok());
    EXPECT_GT(made.value()->text_measurer().measure("WWWW", style).width,
              1.5f * made.value()->text_measurer().measure("iiii", style).width);
}

} // namespace
} // namespace larkspur::ui
