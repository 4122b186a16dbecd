/*
 * Runs the toggle's wiring on bare properties and input areas, so events go in through the same
 * callbacks a window would use. A click or key flips the toggle and calls the handler, which
 * stores the flag in bypass and then records the report. In the other direction a watcher carries
 * changes of bypass back to the toggle without a report. Watched changes are queued, so tests call
 * settle() before they check state that depends on them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/editor/knobs/header_toggle_wiring.h"

namespace larkspur::ui::knobs {
namespace {

// Holds the members that the wiring and the colour bindings reach by name; nothing here is laid
// out or drawn.
struct Toggle {
    Property<bool> on;
    Property<bool> pressed;
    BorderRect body;
    TextItem label;
    KeyArea keys;
    PointerArea pointer;
};

// A BYPASS toggle over a window's bypass flag, with the window's handler: the
// flag first, then the report.
struct Fixture {
    // The bindings and callbacks set up in the constructor capture this, so a Fixture must stay
    // where it was built: a copied or moved one would still refer to the first object.
    Property<bool> bypass;
    std::vector<std::pair<bool, bool>> reported; // (requested, flag when reported)
    Toggle t;
    HeaderToggleBehaviour b;
    Fixture() {
        // The colours as the window's toggles bind them.
        const auto colors = [this] {
            // Reading the three properties inside the binding is what makes the colours follow
            // them; values captured once would go stale.
            return header_toggle_colors(t.pressed.get(), t.pointer.has_hover.get(), t.on.get(),
                                        ACCENT_MAGENTA);
        };
        t.body.background.set_binding([colors] { return Brush(colors().background); });
        t.body.border_color.set_binding([colors] { return Brush(colors().border); });
        t.label.color.set_binding([colors] { return Brush(colors().label); });
        wire_header_toggle(
            t,
            [this](bool on) {
                // The flag is set before the pair is recorded, so the second half of each pair
                // shows what other readers of bypass see at the moment of the report.
                bypass.set(on);
                reported.push_back({on, bypass.get()});
            },
            [this] { return bypass.get(); });
        // Needed besides the wiring above: once a click has set the toggle's own state, later
        // changes of bypass reach it through this watcher.
        watch_header_toggle(t, b, [this] { return bypass.get(); });
    }
    // Loops because running the pending trackers may queue more of them; a single pass could leave
    // a follow-on change undelivered.
    void settle() {
        while (ChangeTrackerBase::has_pending()) ChangeTrackerBase::run_pending();
    }
    void pointer(PointerEventKind kind) {
        PointerEvent e;
        e.kind = kind;
        t.pointer.pointer_event.call(e);
    }
    EventResult key(const char* text) {
        KeyEvent e;
        e.text = text;
        return t.keys.key_pressed.call(e);
    }
};

TEST(HeaderToggleWiring, ClicksAndKeysFlipAndReportTheNewState) {
    Fixture f;
    f.pointer(PointerEventKind::press);
    EXPECT_TRUE(f.t.pressed.get());
    // The click is delivered between press and release, and the release after it must not flip the
    // toggle a second time.
    f.t.pointer.clicked.call();
    f.pointer(PointerEventKind::release);
    f.settle();
    EXPECT_FALSE(f.t.pressed.get());
    EXPECT_TRUE(f.t.on.get());
    EXPECT_EQ(f.t.body.border_color.get(), Brush(ACCENT_MAGENTA));
    EXPECT_EQ(f.key(" "), EventResult::accept);
    EXPECT_EQ(f.key("\t"), EventResult::reject);
    EXPECT_EQ(f.key("\n"), EventResult::accept);
    f.settle();
    // The click turns it on, the space off and the newline on again; the rejected tab adds no
    // entry. Equal halves in each pair show that the flag was stored first.
    const std::vector<std::pair<bool, bool>> expected{{true, true}, {false, false}, {true, true}};
    EXPECT_EQ(f.reported, expected);
    EXPECT_TRUE(f.t.on.get());
}

TEST(HeaderToggleWiring, PressAndReleaseOutsideTogglesNothing) {
    Fixture f;
    f.pointer(PointerEventKind::press);
    // Hover is never set here, so this checks the background of a pressed toggle that is still
    // off.
    EXPECT_EQ(f.t.body.background.get(), Brush(HEADER_PANEL_BG));
    f.pointer(PointerEventKind::release);
    f.settle();
    EXPECT_FALSE(f.t.on.get());
    EXPECT_TRUE(f.reported.empty());
}

TEST(HeaderToggleWiring, AnOutsideChangeMovesTheStateAndColoursWithoutAReport) {
    Fixture f;
    f.t.pointer.clicked.call(); // ends the on binding
    f.settle();
    f.bypass.set(false); // the host turns it off again
    f.settle();
    // The click had turned the toggle on, so reading false here proves that the change of bypass
    // arrived although the on binding has ended.
    EXPECT_FALSE(f.t.on.get());
    EXPECT_EQ(f.t.label.color.get(), Brush(HEADER_TEXT_LABEL));
    f.t.pointer.has_hover.set(true);
    EXPECT_EQ(f.t.label.color.get(), Brush(HEADER_TEXT_PRIMARY));
    EXPECT_EQ(f.t.body.background.get(), Brush(HEADER_HOVER_BG));
    f.bypass.set(true);
    f.settle();
    EXPECT_TRUE(f.t.on.get());
    EXPECT_EQ(f.t.label.color.get(), Brush(ACCENT_MAGENTA));
    // The one report is the click's; neither of the two direct writes to bypass may add another,
    // or a host change would be echoed back as a user change.
    EXPECT_EQ(f.reported.size(), 1u);
}

} // namespace
} // namespace larkspur::ui::knobs
