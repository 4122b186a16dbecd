// The editor's root component, MainWindow: the surface through which the
// editor host drives it. The host writes parameter values, automation flags,
// the preset list and name and the sidechain status into its properties, and
// installs handlers on its eleven public callbacks, through which the controls
// report what the user did. The window never talks to the audio side.
//
// Sections: parameter value properties and automation flags; the other
// host-facing properties; the root's own properties; public callbacks; the
// window's own handlers between its elements and those callbacks; timers.
//
// Thread: everything belongs to the UI thread that created the window; other
// threads reach it only by posting closures to that thread's event loop.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/editor/knobs/header_toggle_wiring.h"
#include "ui/editor/knobs/knob_wiring.h"
#include "ui/editor/main_window_items.h"
#include "ui/editor/main_window_params.h"
#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/core/model.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/core/property.h"
#include "ui/toolkit/tree/property_timer.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

// The rows of the preset menu: a list model of texts, compared by identity
// (a new model is a change even with equal rows).
using TextList = ModelHandle<SharedText>;
using IntList = ModelHandle<std::int32_t>;

TextList make_text_list(std::vector<SharedText> rows);
// A new empty list of texts (the default of MainWindow::preset_names).
TextList empty_string_model();

// The timers' intervals as the window starts them (status_timer.interval_ms
// and automation_timer.interval_ms).
inline constexpr std::int64_t kStatusRefreshMs = 60;
inline constexpr std::int64_t kAutomationRefreshMs = 16;

class MainWindow;

// The host's strong reference to a window (it lives exactly as long as the
// strong references), and a weak one that other threads may carry.
class MainWindowStrong {
public:
    MainWindowStrong() = default;
    MainWindowStrong(std::nullptr_t) {} // NOLINT
    explicit MainWindowStrong(ComponentRef ref) : ref_(std::move(ref)) {}
    MainWindow* get() const;
    MainWindow* operator->() const { return get(); }
    MainWindow& operator*() const { return *get(); }
    explicit operator bool() const { return bool(ref_); }
    void reset() { ref_.reset(); }
    const ComponentRef& ref() const { return ref_; }
    friend bool operator==(const MainWindowStrong& a, const MainWindowStrong& b) { return a.ref_ == b.ref_; }

private:
    ComponentRef ref_;
};

class MainWindowWeak {
public:
    MainWindowWeak() = default;
    MainWindowWeak(const MainWindowStrong& w) : weak_(w.ref().downgrade()) {} // NOLINT
    explicit MainWindowWeak(ComponentWeak weak) : weak_(std::move(weak)) {}
    MainWindowStrong lock() const { return MainWindowStrong(weak_.upgrade()); }
    bool expired() const { return !weak_.alive(); }
    void reset() { weak_.reset(); }

private:
    ComponentWeak weak_;
};

class MainWindow final : public ComponentType<MainWindow> {
public:
    static constexpr bool is_root = true;

    // The window on the calling thread: the platform made sure of (an
    // installed factory is kept), the record built, its window adapter made
    // and the tree attached to it, the timers started and the tree settled
    // (every element whose condition holds exists). A platform error builds
    // nothing.
    static UiResult<MainWindowStrong> create();
    MainWindow() = default;
    ~MainWindow();

    // ---- The item tree: every item, part and dynamic node ---------------------
    MainWindowItems view;
    static constexpr auto description = shape::part<MainWindowItems>();
    static constexpr auto tree = make_item_tree<description>();
    static constexpr auto items() { return item_members(&MainWindow::view); }
    static constexpr auto dynamic_nodes() { return dynamic_members(&MainWindow::view); }
    // The window's size: the design times ui_scale, no maximum.
    LayoutInfo layout_info(Orientation orientation);
    void init();
    MainWindowWeak weak_from_this() const { return MainWindowWeak(self); }

    // ---- Parameter value properties and automation flags ----------------------
#define LARKSPUR_X(id, type, initial, flag) Property<type> id{initial};
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X
#define LARKSPUR_X(id, type, initial, flag) Property<bool> id##_automated{false};
    LARKSPUR_MAIN_WINDOW_PARAMS(LARKSPUR_X)
#undef LARKSPUR_X

    // The value property of a parameter id; std::monostate for an unknown id.
    using ValueProperty =
        std::variant<std::monostate, Property<float>*, Property<bool>*, Property<std::int32_t>*>;
    ValueProperty value_property(std::string_view id);
    // The automation flag of an id; nullptr for gate_pattern and unknown ids.
    Property<bool>* automation_flag(std::string_view id);

    // ---- Other host-facing properties ------------------------------------------
    Property<SharedText> current_preset{SharedText("Init Echo")};
    Property<SharedText> preset_label; // bound to current_preset
    Property<SharedText> save_name;
    Property<TextList> preset_names; // bound to empty_string_model until set
    Property<SharedText> sidechain_status{SharedText("INTERNAL")};
    Property<float> gain_reduction{0.0f}; // dB of reduction, 0 = none
    Property<SharedText> ab_slot{SharedText("A")};

    // Replaces the preset menu's rows; the very same list again changes nothing.
    void set_preset_names(TextList model);

    // ---- The root's own properties -----------------------------------------------
    Property<SharedText> title{SharedText("Kelvar Larkspur Neo")};
    Property<float> ui_scale{0.8f};
    Property<bool> preset_menu_open{false};
    Property<paint::PointF> preset_anchor;   // window position of the header's preset name
    Property<bool> slot_b_active;            // bound: ab_slot == "B"
    Property<SharedText> division_text;      // bound: "1/4", "1/8", "1/16"
    Property<SharedText> pan_division_text;  // bound: "1/1" .. "1/16"
    Property<std::int32_t> sync_mode;        // bound: 2 syncopated, 1 sync, 0 free
    Property<IntList> gate_step_weights;     // bound: 1, 2, 4 .. 32768
    Property<float> sidechain_content_width; // SIDECHAIN panel width - 32, at least 0

    // ---- Public callbacks (the host installs a handler on each) -------------------
    Callback<void(SharedText, std::int32_t, float)> param_changed;
    Callback<void(SharedText, std::int32_t, bool)> param_toggled;
    Callback<void(bool)> bypass_toggled; // never invoked by the window
    Callback<void(SharedText)> select_preset;
    Callback<void(SharedText)> save_preset;
    Callback<void(std::int32_t)> step_preset;
    Callback<void()> undo;
    Callback<void()> redo;
    Callback<void()> refresh_status;
    Callback<void()> refresh_automation;
    Callback<void(SharedText)> slot_changed;

    // ---- Header callbacks (the window's own: the header's elements invoke them,
    // init installs the handlers below on them; nothing outside does) ------------
    Callback<void(bool)> bypass_clicked;
    Callback<void()> next_preset_clicked;
    Callback<void()> previous_preset_clicked;
    Callback<void(SharedText)> save_requested;
    Callback<void()> preset_menu_clicked;
    Callback<void()> redo_clicked;
    Callback<void(SharedText)> slot_selected;
    Callback<void()> undo_clicked;

    // ---- The window's own handlers ------------------------------------------------
    void on_bypass_clicked(bool on);
    void on_next_preset();
    void on_previous_preset();
    void on_save_requested(SharedText name);
    void on_preset_menu_toggled();
    void on_undo_clicked();
    void on_redo_clicked();
    void on_slot_selected(SharedText slot);
    void on_ab_toggled(bool on);
    void on_preset_chosen(SharedText name);

    // The knobs' drags and source watchers, in knob order, and the header
    // toggles' source watchers (main_window_controls.cpp).
    std::array<knobs::KnobBehaviour, knobs::knob_count> knob_behaviour;
    // Gives the window's keyboard focus to the key area at `node`.
    void focus_key_area(std::uint32_t node);
    knobs::HeaderToggleBehaviour ab_behaviour;
    knobs::HeaderToggleBehaviour bypass_behaviour;

    // ---- Timers and change watchers (main_window_timers.cpp, main_window_watchers.cpp)
    // Two repeating timers whose interval, running flag and triggered callback
    // are properties: status every 60 ms (refresh_status), automation every
    // 16 ms (refresh_automation). The intervals never change after start-up;
    // a running flag written false stops its timer at the next settle pass.
    PropertyTimer status_timer;
    PropertyTimer automation_timer;
    // The timers' triggered handlers: invoke refresh_status / refresh_automation.
    void on_status_timer();
    void on_automation_timer();
    // Brings both timers in line with their settings: stopped when not
    // running, untouched when running at their interval, else (re)started.
    void update_timers();
    // The handler of the four timer watchers.
    void on_timer_settings_changed();
    // The window's change watchers, in order: the preset menu's, the four
    // timer settings, A/B, bypass, every knob's source, every knob's hover.
    // Installing calls no handler.
    void install_watchers();
    ChangeTracker<std::int64_t> status_interval_watch;
    ChangeTracker<bool> status_running_watch;
    ChangeTracker<std::int64_t> automation_interval_watch;
    ChangeTracker<bool> automation_running_watch;

private:
    void install_header_callbacks();
    void install_bindings();
    void bind_tree();
    void bind_controls();
    void bind_timers();
};

inline MainWindow* MainWindowStrong::get() const {
    return ref_ ? &ref_.as<MainWindow>() : nullptr;
}

} // namespace larkspur::ui
