/*
 * Checks what the main window offers its host: first values, lookup of properties and automation
 * flags by name, derived texts, and the way from a header action to a public callback. Each test
 * builds its own window through make_window() and calls its members directly, with no simulated
 * pointer or keys. LARKSPUR_MAIN_WINDOW_PARAMS serves as the list of parameters, expanded here to
 * compare names and count lookups. Where it matters whether a write wakes its dependants, a
 * counting binding reads the property, and the test reads the binding after each write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "ui/editor/main_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

// A window on a headless adapter.
MainWindowStrong make_window() {
    // Must come before create(), so that the window gets this adapter and needs no display.
    HeadlessWindowAdapter::install();
    return MainWindow::create().value();
}

// Derived properties are checked beside the ones they come from: division 1 has to read "1/8" and
// pan_division 2 has to read "1/4" before anything has been written.
TEST(MainWindowInterface, InitialValues) {
    auto w = make_window();
    EXPECT_FLOAT_EQ(w->bpm.get(), 0.4f);
    EXPECT_EQ(w->division.get(), 1);
    EXPECT_FLOAT_EQ(w->feedback.get(), 0.3455f);
    // In binary 0101010101010101, the sum 1 + 4 + 16 and so on up to 16384: every second one of 16
    // bits, starting with the lowest.
    EXPECT_EQ(w->gate_pattern.get(), 21845);
    EXPECT_EQ(w->pan_division.get(), 2);
    EXPECT_EQ(w->sidechain_source.get(), 0);
    EXPECT_FLOAT_EQ(w->time.get(), 0.1414f);
    EXPECT_FALSE(w->bypass.get());
    EXPECT_FALSE(w->time_automated.get());
    EXPECT_EQ(w->title.get().view(), "Kelvar Larkspur Neo");
    EXPECT_FLOAT_EQ(w->ui_scale.get(), 0.8f);
    EXPECT_EQ(w->current_preset.get().view(), "Init Echo");
    EXPECT_EQ(w->preset_label.get().view(), "Init Echo");
    EXPECT_TRUE(w->save_name.get().empty());
    EXPECT_EQ(w->preset_names.get()->row_count(), 0u);
    EXPECT_FALSE(w->preset_menu_open.get());
    EXPECT_EQ(w->ab_slot.get().view(), "A");
    EXPECT_FALSE(w->slot_b_active.get());
    EXPECT_EQ(w->sidechain_status.get().view(), "INTERNAL");
    EXPECT_FLOAT_EQ(w->gain_reduction.get(), 0.0f);
    EXPECT_EQ(w->division_text.get().view(), "1/8");
    EXPECT_EQ(w->pan_division_text.get().view(), "1/4");
    EXPECT_EQ(w->sync_mode.get(), 0);
    const auto weights = w->gate_step_weights.get();
    // Fatal, because the rows read next must exist. The first and last weights, 1 and 32768, are
    // the lowest and highest bit of a 16-bit pattern.
    ASSERT_EQ(weights->row_count(), 16u);
    EXPECT_EQ(weights->row_data(0), 1);
    EXPECT_EQ(weights->row_data(15), 32768);
    // The timers are set up by construction alone; the window has not been shown here.
    EXPECT_TRUE(w->status_timer.active());
    EXPECT_EQ(w->status_timer.active_interval_ms(), 60u);
    EXPECT_EQ(w->automation_timer.active_interval_ms(), 16u);
}

// Every value property's type and first value, as the window shows them before
// the host's first copy.
TEST(MainWindowInterface, EveryValuePropertyStartsWithItsTypeAndValue) {
    auto w = make_window();
    using V = std::variant<float, bool, std::int32_t>;
    // The literal's type picks the variant's alternative, and so the property type that is
    // demanded: 0.0f asks for a float, 0 for an integer, false for a bool. Writing 0 for a float
    // parameter would fail the type check even though the value is equal.
    const std::pair<const char*, V> expected[] = {
        {"input_gain", 0.5f},
        {"output_gain", 0.5f},
        {"time", 0.1414f},
        {"bpm", 0.4f},
        {"sync", false},
        {"division", 1},
        {"syncopated", false},
        {"feedback", 0.3455f},
        {"mix", 0.28f},
        {"tone", 0.2424f},
        {"drive", 0.0f},
        {"reverse", false},
        {"gate", false},
        {"gate_division", 1},
        {"gate_pattern", 21845},
        {"ping_pong", false},
        {"vol_attack", 0.002f},
        {"vol_decay", 0.2f},
        {"vol_sustain", 0.0f},
        {"vol_release", 0.125f},
        {"vol_depth", 0.0f},
        {"filter_attack", 0.002f},
        {"filter_decay", 0.15f},
        {"filter_sustain", 0.0f},
        {"filter_release", 0.15f},
        {"filter_depth", 0.0f},
        {"pan_wave", 0},
        {"pan_rate", 0.0909f},
        {"pan_sync", false},
        {"pan_division", 2},
        {"pan_depth", 0.0f},
        {"sidechain_source", 0},
        {"sidechain_amount", 0.25f},
        {"sidechain_attack", 0.0395f},
        {"sidechain_release", 0.1515f},
        {"sidechain_hp", 0.2083f},
        {"sidechain_listen", false},
        {"bypass", false},
    };
    // A new parameter needs a row here, in the macro's order, and a new count.
    ASSERT_EQ(std::size(expected), 38u);
    // In the window's own order (which the editor host checks against the parameter list).
    std::size_t row = 0;
// Steps through the table once per parameter and compares names. The bounds check comes first and
// is fatal, so a macro list longer than the table fails instead of reading past its end.
#define LARKSPUR_X(id, type, initial, flag)                                                                  \
    ASSERT_LT(row, std::size(expected));                                                                     \
    EXPECT_STREQ(expected[row++].first, #id);
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
    for (const auto& [id, value] : expected) {
        // The lookup returns a variant of typed pointers. The type is asserted before std::get,
        // which would throw on the wrong alternative.
        const MainWindow::ValueProperty p = w->value_property(id);
        if (const float* f = std::get_if<float>(&value)) {
            ASSERT_TRUE(std::holds_alternative<Property<float>*>(p)) << id;
            EXPECT_FLOAT_EQ(std::get<Property<float>*>(p)->get(), *f) << id;
        } else if (const bool* b = std::get_if<bool>(&value)) {
            ASSERT_TRUE(std::holds_alternative<Property<bool>*>(p)) << id;
            EXPECT_EQ(std::get<Property<bool>*>(p)->get(), *b) << id;
        } else {
            ASSERT_TRUE(std::holds_alternative<Property<std::int32_t>*>(p)) << id;
            EXPECT_EQ(std::get<Property<std::int32_t>*>(p)->get(), std::get<std::int32_t>(value)) << id;
        }
        // The pointer is null for a parameter without a flag, which is passed over here; the next
        // test pins down which one that is.
        if (Property<bool>* flag = w->automation_flag(id)) {
            EXPECT_FALSE(flag->get()) << id;
        }
    }
}

TEST(MainWindowInterface, EveryParameterHasItsPropertyAndAllButTheGatePatternAFlag) {
    auto w = make_window();
    int values = 0;
    int flags = 0;
// Turns each identifier into a string and looks it up by name, so a parameter that is in the macro
// but not known to the lookup leaves the totals short.
#define LARKSPUR_X(id, type, initial, flag)                                                                  \
    values += std::holds_alternative<std::monostate>(w->value_property(#id)) ? 0 : 1;                        \
    flags += w->automation_flag(#id) != nullptr ? 1 : 0;
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
    EXPECT_EQ(values, 38);
    // One less than the values: gate_pattern has a value property but no flag.
    EXPECT_EQ(flags, 37);
    EXPECT_EQ(w->automation_flag("gate_pattern"), nullptr);
    // An unknown name gives the empty alternative, so callers have to test for it before using the
    // result.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(w->value_property("nope")));
}

TEST(MainWindowInterface, DivisionTexts) {
    auto w = make_window();
    // 0 and 1 have their own texts and other values fall through to "1/16", so 7 and -1 read the
    // same as 2.
    const std::pair<int, const char*> division[] = {
        {0, "1/4"}, {1, "1/8"}, {2, "1/16"}, {7, "1/16"}, {-1, "1/16"}};
    for (auto [d, text] : division) {
        w->division.set_int(d);
        EXPECT_EQ(w->division_text.get().view(), text) << d;
    }
    // The same rule on a longer scale: 9 is out of range and takes the last text, that of 4.
    const std::pair<int, const char*> pan[] = {{0, "1/1"}, {1, "1/2"},  {2, "1/4"},
                                               {3, "1/8"}, {4, "1/16"}, {9, "1/16"}};
    for (auto [d, text] : pan) {
        w->pan_division.set_int(d);
        EXPECT_EQ(w->pan_division_text.get().view(), text) << d;
    }
    // The two switches fold into one mode: 0 with both off, 1 with sync alone, 2 with syncopated
    // on as well.
    w->sync.set_bool(true);
    EXPECT_EQ(w->sync_mode.get(), 1);
    w->syncopated.set_bool(true);
    EXPECT_EQ(w->sync_mode.get(), 2);
}

// The comparison is by list identity, not by rows. A host may hand over the same list again at no
// cost, but a fresh list with equal contents wakes the dependants.
TEST(MainWindowInterface, PresetNamesReplacedOnlyByANewList) {
    auto w = make_window();
    int evaluations = 0;
    Property<std::size_t> rows;
    // Reading preset_names inside the binding makes it a dependency, so the counter shows how
    // often a change of that property reached a reader.
    rows.set_binding([&] {
        ++evaluations;
        return w->preset_names.get()->row_count();
    });
    EXPECT_EQ(rows.get(), 0u);
    auto list = make_text_list({SharedText("Init Echo")});
    w->set_preset_names(list);
    EXPECT_EQ(rows.get(), 1u);
    // Taken after the read above, so the evaluation caused by the first list is not counted
    // against the second call.
    const int after_first = evaluations;
    w->set_preset_names(list); // the same list: nothing
    EXPECT_EQ(rows.get(), 1u);
    EXPECT_EQ(evaluations, after_first);
    w->set_preset_names(make_text_list({SharedText("Init Echo")})); // equal rows, new list
    EXPECT_EQ(rows.get(), 1u);
    EXPECT_EQ(evaluations, after_first + 1);
}

TEST(MainWindowInterface, CallbacksWithoutHandlersDoNothingAndBypassToggledIsNeverInvoked) {
    auto w = make_window();
    bool bypass_toggled = false;
    std::string toggled;
    // Set only to show that it stays silent: the click is reported through param_toggled instead.
    w->bypass_toggled.set_handler([&](bool) { bypass_toggled = true; });
    // The property is written even with nobody listening, so the window's state does not depend on
    // the host having set its handlers.
    w->on_bypass_clicked(true); // no param_toggled handler yet
    EXPECT_TRUE(w->bypass.get());
    w->param_toggled.set_handler([&](SharedText id, std::int32_t index, bool on) {
        toggled = id.str() + ":" + std::to_string(index) + ":" + (on ? "1" : "0");
    });
    w->on_bypass_clicked(false);
    // The id, the index and the new state, as the handler joined them.
    EXPECT_EQ(toggled, "bypass:0:0");
    EXPECT_FALSE(bypass_toggled);
    w->on_preset_menu_toggled();
    EXPECT_TRUE(w->preset_menu_open.get());
}

// The window's own handlers between its elements and the public callbacks.
TEST(MainWindowInterface, HeaderHandlersReachThePublicCallbacks) {
    auto w = make_window();
    std::vector<std::string> seen;
    w->step_preset.set_handler([&](std::int32_t d) { seen.push_back("step " + std::to_string(d)); });
    w->save_preset.set_handler([&](SharedText name) { seen.push_back("save " + name.str()); });
    w->select_preset.set_handler([&](SharedText name) { seen.push_back("select " + name.str()); });
    w->undo.set_handler([&] { seen.push_back("undo"); });
    w->redo.set_handler([&] { seen.push_back("redo"); });
    w->refresh_status.set_handler([&] { seen.push_back("status"); });
    w->refresh_automation.set_handler([&] { seen.push_back("automation"); });
    // The slot is written before the callback hears of it.
    w->slot_changed.set_handler([&](SharedText slot) {
        // Records the argument and the stored slot together. "slot B B" shows that ab_slot already
        // held B when the callback ran; a callback made before the write would have given "slot B
        // A". The untracked read takes the value without registering a dependency.
        seen.push_back("slot " + slot.str() + " " + w->ab_slot.get_untracked().str());
    });
    w->on_next_preset();
    w->on_previous_preset();
    w->on_save_requested(SharedText("Warm"));
    w->on_preset_chosen(SharedText("Init Echo"));
    w->on_undo_clicked();
    w->on_redo_clicked();
    w->on_status_timer();
    w->on_automation_timer();
    // true selects slot B and false slot A.
    w->on_ab_toggled(true);
    EXPECT_TRUE(w->slot_b_active.get());
    w->on_ab_toggled(false);
    EXPECT_FALSE(w->slot_b_active.get());
    const std::vector<std::string> expected = {"step 1",   "step -1", "save Warm", "select Init Echo",
                                               "undo",     "redo",    "status",    "automation",
                                               "slot B B", "slot A A"};
    // Comparing the whole sequence also catches a callback that fires twice or out of order.
    EXPECT_EQ(seen, expected);
    // Two toggles cancel out, so the menu ends closed as it began.
    w->on_preset_menu_toggled();
    w->on_preset_menu_toggled();
    EXPECT_FALSE(w->preset_menu_open.get());
}

// The header's elements reach those handlers through the window's own
// callbacks: each carries its handler, and the A/B toggle's goes through one too.
TEST(MainWindowInterface, HeaderCallbacksCarryTheWindowsHandlers) {
    // The handlers set below are the public ones. The window's inner callbacks, called further
    // down, keep those they were built with, since that wiring is what is being tested.
    auto w = make_window();
    std::vector<std::string> seen;
    w->param_toggled.set_handler(
        [&](SharedText id, std::int32_t, bool on) { seen.push_back(id.str() + (on ? " on" : " off")); });
    w->step_preset.set_handler([&](std::int32_t d) { seen.push_back("step " + std::to_string(d)); });
    w->save_preset.set_handler([&](SharedText name) { seen.push_back("save " + name.str()); });
    w->undo.set_handler([&] { seen.push_back("undo"); });
    w->redo.set_handler([&] { seen.push_back("redo"); });
    w->slot_changed.set_handler([&](SharedText slot) { seen.push_back("slot " + slot.str()); });
    w->bypass_clicked(true);
    w->next_preset_clicked();
    w->previous_preset_clicked();
    w->save_requested(SharedText("Warm"));
    w->redo_clicked();
    w->undo_clicked();
    w->slot_selected(SharedText("B"));
    w->preset_menu_clicked();
    // Opening the menu adds no entry here; its effect is the property checked below.
    const std::vector<std::string> expected = {"bypass on", "step 1", "step -1", "save Warm",
                                               "redo",      "undo",   "slot B"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(w->bypass.get());
    EXPECT_TRUE(w->preset_menu_open.get());
    std::vector<std::string> selected;
    // Setting a handler replaces the window's own, which is the one that stores the slot.
    // on_ab_toggled only passes the letter on, so "A" arrives here while ab_slot keeps the "B"
    // from before. Whoever replaces this handler takes over the storing as well.
    w->slot_selected.set_handler([&](SharedText slot) { selected.push_back(slot.str()); });
    w->on_ab_toggled(false);
    EXPECT_EQ(selected, std::vector<std::string>{"A"});
    EXPECT_EQ(w->ab_slot.get().view(), "B"); // the replaced handler stored nothing
}

// A constant property accepts a write of the value it already holds and aborts on a different one.
// ui_scale and current_preset stay writable.
TEST(MainWindowInterface, TitleIsFrozenAfterConstruction) {
    auto w = make_window();
    EXPECT_TRUE(w->title.is_constant());
    EXPECT_FALSE(w->ui_scale.is_constant());
    EXPECT_FALSE(w->current_preset.is_constant());
    w->title.set_text(SharedText("Kelvar Larkspur Neo")); // the same value: no change
#if defined(_WIN32)
    // The checks above have already run at this point; only the abort is left out.
    GTEST_SKIP() << "death tests are not run under Wine";
#else
    // In this style the child process starts the test binary afresh and runs this test from its
    // beginning, instead of continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(w->title.set_text(SharedText("other")), "Constant property being changed");
#endif
}

// Writes are compared with ==. NaN is unequal even to itself, so a repeated NaN counts as a change
// each time.
TEST(MainWindowInterface, HostWriteOfAnEqualValueWakesNothingButNaNAlwaysDoes) {
    auto w = make_window();
    int evaluations = 0;
    Property<float> twice;
    twice.set_binding([&] {
        ++evaluations;
        return 2.0f * w->mix.get();
    });
    (void)twice.get();
    // 0.28 is the initial mix, so this write must not mark the binding for another run.
    w->mix.set_float(0.28f);
    (void)twice.get();
    EXPECT_EQ(evaluations, 1);
    w->mix.set_float(std::nanf(""));
    (void)twice.get();
    w->mix.set_float(std::nanf(""));
    (void)twice.get();
    // One run for the first read and one for each NaN write. The read after each write matters:
    // without it the two writes could be answered by a single evaluation.
    EXPECT_EQ(evaluations, 3);
}

} // namespace
} // namespace larkspur::ui
