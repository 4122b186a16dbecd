// UiWindow: the toolkit side of one window: its root component (held weakly:
// the window lives as long as its owner's reference), the one focus item, the
// pointer grab and hover, the settle pass, event routing and hit-testing.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/tree/events.h"
#include "ui/toolkit/tree/hit_index.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

class WindowAdapter;

// An item found under a point: the instance, the node, and the point in the
// item's own coordinates.
struct HitResult {
    ComponentRef component;
    std::uint32_t index = 0;
    ItemRef item;
    paint::PointF local;
};

// Maximum rounds of the settle pass (dynamic nodes, then change trackers).
inline constexpr int max_update_cycles = 10;

class UiWindow final : public TreeWindow {
public:
    explicit UiWindow(WindowAdapter& adapter);
    ~UiWindow();
    UiWindow(const UiWindow&) = delete;
    UiWindow& operator=(const UiWindow&) = delete;

    WindowAdapter& adapter() const { return *adapter_; }

    // The native window, through the adapter (what the editor host calls).
    void show();
    void hide();
    bool is_visible() const;
    void set_size(paint::SizeF size);
    paint::SizeF size() const;
    NativeWindowHandle native_handle() const;

    // Attaches the root component (resets focus, grab and hover) and sets the
    // root window item's size from the adapter.
    void set_component(const ComponentRef& root) override;
    ComponentRef component() const { return root_.upgrade(); }

    // The settle pass: the root's dynamic-node update, then the pending change
    // trackers, repeated while either did something, at most ten rounds
    // (a longer chain is reported on the debug log). Answers whether anything
    // changed. The loop's idle hook runs it before every redraw. The
    // dynamic-node update is skipped while nothing it read last time has
    // changed (it would change nothing).
    bool update();
    // Dynamic-node updates that update() ran (tests).
    std::uint64_t dynamic_passes() const { return dynamic_passes_; }
    // Rounds the last update() used (tests).
    int last_update_cycles() const { return last_cycles_; }

    // ---- input, delivered by the backend (window coordinates) ----
    void dispatch_pointer(const PointerEvent& event);
    void dispatch_wheel(const WheelEvent& event);
    void dispatch_key(const KeyEvent& event);
    // The native window gained or lost the keyboard focus.
    void dispatch_focus(bool active);
    void dispatch_resize(paint::SizeF size);
    // Answers whether the window may close (the close_requested callback decides;
    // without a handler: yes).
    bool dispatch_close_requested();
    Callback<bool()> close_requested;

    // ---- focus ----
    // The one focus item (a KeyArea or a TextField), or an empty weak.
    const ItemWeak& focus_item() const { return focus_; }
    void set_focus_item(const ItemWeak& item);
    void clear_focus() { set_focus_item({}); }
    bool window_active() const { return active_; }

    // ---- hit-testing ----
    // The front-most item under `p` that accepts pointer input (PointerArea,
    // KeyArea, TextField, ScrollArea), through transforms and clips.
    std::optional<HitResult> item_at(paint::PointF p) const;
    // Every item under `p`, front to back (tests and accessibility).
    std::vector<HitResult> items_at(paint::PointF p) const;
    // Branches of the tree the last hit test entered (tests): a hit test
    // enters only those whose bounds hold the point, and compares the bounds
    // of their children.
    std::size_t last_hit_test_visits() const { return hits_.last_visits(); }
    std::size_t last_hit_test_comparisons() const { return hits_.last_comparisons(); }
    // The item's rectangle in window coordinates (bounding box through transforms).
    std::optional<paint::RectF> window_rect(const ItemWeak& item) const;

    // ---- accessibility ----
    struct AccessibleNode {
        ItemWeak item;
        AccessibleRole role = AccessibleRole::none;
        SharedText label;
        paint::RectF window_rect;
    };
    // The accessible items of the whole tree in drawing order.
    std::vector<AccessibleNode> accessible_nodes() const;
    // Performs an accessibility action on an item (through its component's
    // accessible_action); false when the item is gone or does not offer it.
    bool accessible_action(const ItemWeak& item, AccessibleAction action, const SharedText& value);

    // ---- cursor and redraw ----
    CursorShape cursor() const { return cursor_; }
    void request_redraw();
    bool redraw_requested() const { return redraw_requested_; }
    void clear_redraw_request() { redraw_requested_ = false; }

    // Called by register_items / unregister_items.
    void tree_registered(Component& c) override;
    void tree_unregistered(Component& c) override;

private:
    void route_pointer(const PointerEvent& event);
    void set_hover(const ItemWeak& item, paint::PointF local);
    // Records a left press and answers whether it is the second of a double
    // click (same item, soon enough, near enough: the adapter's settings).
    bool second_press_of_double_click(const PointerEvent& event, const ItemWeak& target);
    void update_cursor();

    WindowAdapter* adapter_;
    ComponentWeak root_;
    mutable HitIndex hits_; // kept between events, built again when what it read changes
    ItemWeak focus_;
    ItemWeak grab_;             // the PointerArea or TextField that got the press
    ItemWeak hover_;            // the PointerArea under the pointer
    ItemWeak scroll_drag_;      // a ScrollArea being dragged
    ItemWeak scroll_candidate_; // the ScrollArea under a pressed pointer area, until the drag decides
    paint::PointF press_position_;
    paint::PointF drag_last_;
    struct LastPress {
        std::uint64_t time_ns = 0;
        std::optional<std::uint32_t> system_ms; // the window system's time, when it gave one
        paint::PointF position;
        ItemWeak target;
        bool valid = false;
    };
    LastPress last_press_;        // the first press of a possible double click
    bool double_pending_ = false; // the press held now is the second of a double click
    CursorShape cursor_ = CursorShape::arrow;
    bool hover_text_field_ = false; // the pointer is over a text field
    bool active_ = false;
    bool redraw_requested_ = true;
    int last_cycles_ = 0;

    // Hears when a condition, model or row flag that the last dynamic-node
    // update read changes. Every node's update reads what decides it, its
    // instances' updates included, so until then the update would do nothing.
    class PassWatch final : public Dependent {
    public:
        void mark_dirty() override { dirty = true; }
        bool dirty = true;
    };
    PassWatch dynamic_watch_;
    std::uint64_t dynamic_passes_ = 0;
};

} // namespace larkspur::ui
