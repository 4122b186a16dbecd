/*
 * Sends pointer, wheel and key events through a wired knob cell and checks what reaches the
 * window. A user change is written to window_value first and then reported through param_changed.
 * A value written from outside goes the other way, from window_value to the cell, and is not
 * reported. The readout text and opacity follow both the value and the tempo state. Tests call
 * settle() where a queued change has to arrive before the check.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ui/editor/knobs/knob_wiring.h"

namespace larkspur::ui::knobs {
namespace {

// What a knob cell offers the wiring, without a window around it.
struct Cell {
    Property<float> value;
    PointerArea pointer;
    KeyArea keys;
    TextItem value_text;
    OpacityItem wrapper;
};

// One report, with the window's value as it was during the call; comparing the two values
// afterwards shows whether storing came first.
struct Sent {
    std::string id;
    std::int32_t index;
    float value;
    float window_value_then;
};

struct Fixture {
    Property<float> window_value{0.5f};
    Property<bool> sync;
    Property<SharedText> division_text{SharedText("1/8")};
    ParamChanged param_changed;
    Cell cell;
    KnobBehaviour behaviour;
    std::vector<Sent> sent;

    explicit Fixture(std::string_view id) {
        const auto& format = KNOB_VALUE_FORMATS[static_cast<std::size_t>(knob_index(id).value())];
        // The cell starts out following window_value. A user change may end this binding, and the
        // watcher set up below keeps later outside changes coming in.
        cell.value.set_binding([this] { return window_value.get(); });
        wire_knob(cell, behaviour, window_value, SharedText(id), param_changed);
        watch_knob_source(cell, behaviour, window_value);
        // sync and division_text are read inside the callback, so the readout is worked out again
        // when either changes.
        wire_knob_readout(cell, format, window_value, [this] {
            KnobSyncState s;
            s.sync = sync.get();
            s.division_text = division_text.get();
            return s;
        });
        // The handler is set after wire_knob has been given param_changed, so reports arrive only
        // if the wiring calls this same object and not an earlier copy of it.
        param_changed.set_handler([this](SharedText sid, std::int32_t index, float v) {
            sent.push_back({sid.str(), index, v, window_value.get()});
        });
    }
    void pointer(PointerEventKind kind, float x, float y, bool shift = false) {
        PointerEvent e;
        e.kind = kind;
        e.position = {x, y};
        e.button = PointerButton::left;
        e.modifiers.shift = shift;
        cell.pointer.pointer_event.call(e);
    }
    EventResult key(Key k) {
        KeyEvent e;
        e.key = k;
        e.text = key_text(k);
        return cell.keys.key_pressed.call(e);
    }
    void settle() {
        while (ChangeTrackerBase::has_pending()) ChangeTrackerBase::run_pending();
    }
};

TEST(KnobWiring, EveryUserChangeIsStoredThenReportedOnce) {
    Fixture f("time");
    EXPECT_EQ(f.cell.pointer.mouse_cursor.get(), CursorShape::grab);
    f.pointer(PointerEventKind::press, 50, 50);
    EXPECT_TRUE(f.behaviour.dragging.get());
    EXPECT_EQ(f.cell.pointer.mouse_cursor.get(), CursorShape::grabbing);
    f.pointer(PointerEventKind::move, 50, 32);
    f.settle();
    f.pointer(PointerEventKind::release, 50, 32);
    EXPECT_FALSE(f.behaviour.dragging.get());
    EXPECT_EQ(f.cell.pointer.mouse_cursor.get(), CursorShape::grab);
    EXPECT_EQ(f.key(Key::end), EventResult::accept);
    WheelEvent w;
    w.delta_y = 40;
    EXPECT_EQ(f.cell.pointer.scroll_event.call(w), EventResult::accept);
    f.cell.pointer.double_clicked.call();
    EXPECT_EQ(f.key(Key::tab), EventResult::reject);
    f.settle();

    ASSERT_EQ(f.sent.size(), 4u);
    // Eighteen units up from 0.5 give 0.6, End gives 1, one wheel step takes off 0.02 and the
    // double click resets to 0.5. The press, the release and the rejected tab add no report.
    const float expected[] = {0.6f, 1.0f, 0.98f, 0.5f};
    for (std::size_t i = 0; i < f.sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.sent[i].id, "time");
        EXPECT_EQ(f.sent[i].index, 0);
        EXPECT_FLOAT_EQ(f.sent[i].value, expected[i]);
        EXPECT_EQ(f.sent[i].window_value_then, f.sent[i].value); // stored before it is reported
    }
    EXPECT_EQ(f.cell.value.get(), 0.5f);
    EXPECT_EQ(f.cell.value_text.text.get(), "1010 ms");
}

TEST(KnobWiring, AnOutsideChangeMovesAKnobTheUserHasTurned) {
    Fixture f("feedback");
    EXPECT_EQ(f.key(Key::up), EventResult::accept);
    f.settle();
    EXPECT_FLOAT_EQ(f.cell.value.get(), 0.52f);
    // The key press has already given the cell a value of its own, which is the case where a plain
    // binding would no longer be enough.
    f.window_value.set(0.25f); // the host writes
    f.settle();
    EXPECT_EQ(f.cell.value.get(), 0.25f);
    EXPECT_EQ(f.cell.value_text.text.get(), "28 %");
    // The single report is the key's; reporting the host's write would send its own change back to
    // it.
    EXPECT_EQ(f.sent.size(), 1u);
}

TEST(KnobWiring, CancelKeepsTheLastSentValue) {
    Fixture f("mix");
    f.pointer(PointerEventKind::press, 10, 40);
    f.pointer(PointerEventKind::move, 10, 4);
    // The cancel arrives at (0, 0), 40 units above the press, which would give about 0.722 if it
    // were used. The value must stay at the 0.7 reached by the 36-unit move.
    f.pointer(PointerEventKind::cancel, 0, 0);
    f.settle();
    EXPECT_FALSE(f.behaviour.dragging.get());
    EXPECT_FLOAT_EQ(f.cell.value.get(), 0.7f);
    EXPECT_FLOAT_EQ(f.window_value.get(), 0.7f);
    EXPECT_EQ(f.sent.size(), 1u);
}

TEST(KnobWiring, TimeDimsWhileSyncedAndStaysOperable) {
    Fixture f("time");
    f.sync.set(true);
    EXPECT_EQ(f.cell.value_text.text.get(), "1/8");
    EXPECT_EQ(f.cell.wrapper.opacity.get(), 0.4f);
    // Dimming affects the look alone: the key still works and sets the value to 0, which shows as
    // 20 ms once sync is off.
    EXPECT_EQ(f.key(Key::home), EventResult::accept);
    EXPECT_EQ(f.window_value.get(), 0.0f);
    f.sync.set(false);
    EXPECT_EQ(f.cell.value_text.text.get(), "20 ms");
    EXPECT_EQ(f.cell.wrapper.opacity.get(), 1.0f);

    // Drive has no tempo division, so the same sync flag must leave its opacity at 1.
    Fixture other("drive");
    other.sync.set(true);
    EXPECT_EQ(other.cell.wrapper.opacity.get(), 1.0f);
}

} // namespace
} // namespace larkspur::ui::knobs
