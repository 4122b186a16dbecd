/*
 * Turns native window events into calls on items of a component tree and keeps what one event must
 * remember for the next: focus, grab, hover, scroll drag and last press. These are weak
 * references, and resolve() turns one into a live item at the moment of use, so an item that has
 * gone simply drops out. Pointer events are hit-tested and routed first, and the cursor is chosen
 * from the state that leaves. Keys go to the focus item, and a rejected Tab moves the focus.
 * Handlers only mark the window for redraw; update() later settles dynamic children and change
 * trackers.
 */
#include "ui/toolkit/window/ui_window.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/core/debug_log.h"
#include "ui/toolkit/tree/item_position.h"
#include "ui/toolkit/tree/item_walk.h"
#include "ui/toolkit/text/text_editing.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

namespace {

// Serves both as the predicate of hits_ and as the test for who takes a press, so hover and press
// agree on the target. A KeyArea answers false: a press passes through it to the item behind,
// though it may pick up the focus on the way.
bool accepts_pointer(ItemRef item) {
    if (auto* p = item.as<PointerArea>()) return p->enabled.get();
    if (auto* t = item.as<TextField>()) return t->enabled.get();
    if (auto* s = item.as<ScrollArea>()) return s->interactive.get();
    return false;
}

// Stricter than accepts_pointer: an interactive area with drag_enabled off still takes a press
// that lands on it, but no drag starts from it.
bool drags_to_scroll(ItemRef item) {
    auto* s = item.as<ScrollArea>();
    return s && s->interactive.get() && s->drag_enabled.get();
}

// How far a press over a scroll area's content may move before the area takes it.
constexpr float scroll_drag_threshold = 4;

bool takes_focus_on_press(ItemRef item) {
    if (auto* k = item.as<KeyArea>()) return k->enabled.get() && k->focus_on_click.get();
    if (auto* t = item.as<TextField>()) return t->enabled.get();
    return false;
}

bool focusable_by_tab(ItemRef item) {
    if (auto* k = item.as<KeyArea>()) return k->enabled.get() && k->focus_on_tab.get();
    if (auto* t = item.as<TextField>()) return t->enabled.get();
    return false;
}

// Compares identity only, without upgrading the weak reference. The index alone would not do,
// since each component instance numbers its own nodes.
bool same_item(const ItemWeak& w, const ComponentRef& c, std::uint32_t index) {
    return w.component.box() == c.box() && w.index == index;
}

// The strong component keeps the instance alive while item is in use. An empty component means the
// lookup failed, and item must not be used then.
struct Resolved {
    ComponentRef component;
    ItemRef item;
};

Resolved resolve(const ItemWeak& w) {
    Resolved r;
    r.component = w.component.upgrade();
    if (!r.component) return r;
    auto nodes = r.component.ops().item_nodes(*r.component.get());
    // Only an in-range node that is not dynamic goes to get_item_ref: with 5 nodes, index 5 fails.
    // Dropping the component gives callers the same answer as for an expired reference, so they
    // have one test to make.
    if (w.index >= nodes.size() || nodes[w.index].is_dynamic()) {
        r.component.reset();
        return r;
    }
    r.item = r.component.ops().get_item_ref(*r.component.get(), w.index);
    return r;
}

} // namespace

// The adapter is kept by address and not owned, so it has to outlive the calls made through this
// window.
UiWindow::UiWindow(WindowAdapter& adapter) : adapter_(&adapter), hits_(accepts_pointer) {}
UiWindow::~UiWindow() = default;

void UiWindow::show() {
    adapter_->show();
}
void UiWindow::hide() {
    adapter_->hide();
}
bool UiWindow::is_visible() const {
    return adapter_->is_visible();
}
void UiWindow::set_size(paint::SizeF size) {
    adapter_->set_size(size);
}
paint::SizeF UiWindow::size() const {
    return adapter_->size();
}
NativeWindowHandle UiWindow::native_handle() const {
    return adapter_->native_handle();
}

// The old state is cleared directly, not through set_focus_item or set_hover, so items of the
// former root hear no focus_changed and keep their flags. An empty root is accepted and leaves the
// window without content.
void UiWindow::set_component(const ComponentRef& root) {
    root_ = root.downgrade();
    hits_.invalidate();
    focus_ = {};
    grab_ = {};
    hover_ = {};
    scroll_drag_ = {};
    scroll_candidate_ = {};
    last_press_ = {};
    double_pending_ = false;
    cursor_ = CursorShape::arrow;
    // The watch only knows what the former root's update read. Without this, a clean watch would
    // skip the first dynamic-node update of the new root.
    dynamic_watch_.dirty = true;
    if (root) {
        ItemRef r = root.ops().get_item_ref(*root.get(), 0);
        if (auto* w = r.as<WindowItem>()) {
            paint::SizeF s = adapter_->size();
            w->width.set(s.width);
            w->height.set(s.height);
        }
    }
    request_redraw();
}

// Each round runs both stages, because trackers can change what dynamic nodes depend on and new
// instances can bring new trackers. The strong root holds the tree for the whole pass. The quiet
// round that ends the loop is not counted: with nothing to do the count is 0 and the answer false;
// one busy round followed by a quiet one gives 1 and true.
bool UiWindow::update() {
    ComponentRef root = component();
    bool any = false;
    int cycle = 0;
    for (; cycle < max_update_cycles; ++cycle) {
        bool changed = false;
        if (root && dynamic_watch_.dirty) {
            // Cleared first: a change made during the update itself (a new
            // instance's init) asks for the next round.
            dynamic_watch_.dirty = false;
            // Dependencies are collected afresh on each run, so a value read only by an earlier
            // run no longer triggers an update. The scope below then records what this run reads.
            dynamic_watch_.clear_dependencies();
            Dependent::Scope watched(&dynamic_watch_);
            changed = root.ops().update_dynamic_children(*root.get());
            ++dynamic_passes_;
        }
        // This window's trackers, then those without an owner.
        bool ran = root && root.get()->globals ? root.get()->globals->trackers()->run_pending() : false;
        // The |= matters: it runs the ownerless trackers even when the window's own already did
        // something, where || would skip them.
        ran |= ChangeTrackerBase::run_pending();
        if (!changed && !ran) break;
        any = true;
    }
    last_cycles_ = cycle;
    // Reaching the limit means the tenth round still changed something. The loop stops there so
    // that a cycle cannot hang the UI thread, and what is still pending waits for a later call.
    if (cycle == max_update_cycles)
        debug_log("update: still changing after " + std::to_string(max_update_cycles) +
                  " rounds (a long instantiation chain?)");
    if (any) request_redraw();
    return any;
}

// ---- hit-testing ---------------------------------------------------------------

std::vector<HitResult> UiWindow::items_at(paint::PointF p) const {
    std::vector<HitResult> out;
    // The order of the index, front to back, is kept; press routing and the wheel both rely on it.
    for (HitIndex::Hit& h : hits_.items_at(component(), p))
        out.push_back({std::move(h.component), h.index, h.item, h.local});
    return out;
}

std::optional<HitResult> UiWindow::item_at(paint::PointF p) const {
    // Uses the predicate given to the constructor, so a disabled PointerArea is passed over and an
    // enabled one behind it can answer.
    std::optional<HitIndex::Hit> h = hits_.first_accepting(component(), p);
    if (!h) return std::nullopt;
    return HitResult{std::move(h->component), h->index, h->item, h->local};
}

namespace {
// Searches the placed items until it meets this one. An item the walk does not reach gives an
// empty result and leaves geometry untouched; geometry may be null.
std::optional<paint::Affine> item_to_window(const ComponentRef& root, const ItemWeak& w, RectF* geometry) {
    std::optional<paint::Affine> m;
    walk_placed_items(root, TraversalOrder::back_to_front, [&](const PlacedItem& it) {
        if (!same_item(w, *it.component, it.index)) return WalkAction::go_on;
        m = it.to_window;
        if (geometry) *geometry = it.geometry;
        return WalkAction::stop;
    });
    return m;
}
} // namespace

std::optional<paint::RectF> UiWindow::window_rect(const ItemWeak& item) const {
    RectF g;
    auto m = item_to_window(component(), item, &g);
    if (!m) return std::nullopt;
    // The rectangle starts at 0,0 because the map already carries the item's position: a plain
    // shift by (10, 20) turns a 30 x 40 item into (10, 20, 30, 40). Under a rotation the result is
    // the enclosing upright box.
    return m->map_bounds({0, 0, g.width, g.height});
}

std::vector<UiWindow::AccessibleNode> UiWindow::accessible_nodes() const {
    std::vector<AccessibleNode> out;
    walk_placed_items(component(), TraversalOrder::back_to_front, [&](const PlacedItem& it) {
        Component& c = *it.component->get();
        const ItemTreeOps& ops = it.component->ops();
        AccessibleRole role = ops.accessible_role(c, it.index);
        // An item without a role is left out, but the walk goes on, so items with a role further
        // on are still listed.
        if (role == AccessibleRole::none) return WalkAction::go_on;
        AccessibleNode n;
        n.item = ItemWeak{it.component->downgrade(), it.index};
        n.role = role;
        ops.accessible_string_property(c, it.index, AccessibleStringProperty::label, n.label);
        n.window_rect = it.to_window.map_bounds({0, 0, it.geometry.width, it.geometry.height});
        out.push_back(std::move(n));
        return WalkAction::go_on;
    });
    return out;
}

bool UiWindow::accessible_action(const ItemWeak& item, AccessibleAction action, const SharedText& value) {
    ComponentRef c = item.component.upgrade();
    if (!c) return false;
    // The item's own action mask is asked first, so an action it does not offer never reaches the
    // component. True means that the action was offered and passed on, not that it had an effect.
    if ((c.ops().accessible_actions(*c.get(), item.index) & action_bit(action)) == 0) return false;
    c.ops().accessible_action(*c.get(), item.index, action, value);
    request_redraw();
    return true;
}

// ---- pointer -------------------------------------------------------------------

void UiWindow::dispatch_pointer(const PointerEvent& event) {
    route_pointer(event);
    // Done once after routing, since route_pointer has many early returns and may call itself; the
    // shape depends on the grab and hover it finally leaves.
    update_cursor();
}

// Calls itself in two cases: a move that turns into a scroll drag first routes a cancel, and a
// release outside its area routes a move to refresh the hover. State is therefore cleared before
// such a call, so the inner one does not find the old grab.
void UiWindow::route_pointer(const PointerEvent& event) {
    ComponentRef root = component();
    if (!root) return;
    // The map from window to item coordinates, with the item's geometry: read
    // up from the item through its ancestors, not by a walk of the whole tree.
    auto from_window = [&](const ItemWeak& w) -> std::optional<std::pair<paint::Affine, RectF>> {
        Resolved r = resolve(w);
        if (!r.component) return std::nullopt;
        RectF g = r.component.ops().item_geometry(*r.component.get(), w.index);
        paint::Affine inv;
        // The ui:: qualifier picks the function that climbs the ancestors, not the tree walk
        // above. A transform that cannot be inverted, such as a scale of zero, has no local
        // position, and callers must handle the empty result.
        if (!ui::item_to_window(r.component, w.index).invert(inv)) return std::nullopt;
        return std::pair{inv, g};
    };
    auto local_of = [&](const ItemWeak& w) -> std::optional<std::pair<paint::PointF, RectF>> {
        auto m = from_window(w);
        if (!m) return std::nullopt;
        return std::pair{m->first.map(event.position), m->second};
    };
    // The position properties are set before the callback, so a handler that reads them sees the
    // point of this event. The kind is passed separately because it need not be taken from the
    // routed event.
    auto deliver = [&](PointerArea& area, paint::PointF local, PointerEventKind kind) {
        area.mouse_x.set(local.x);
        area.mouse_y.set(local.y);
        PointerEvent e = event;
        e.kind = kind;
        e.position = local;
        area.pointer_event.call(e);
    };

    switch (event.kind) {
    case PointerEventKind::press: {
        // The hits hold strong component references, so the instances outlive the focus and
        // pointer handlers called below, even if one of those changes the tree.
        auto hits = items_at(event.position);
        // The press goes to the front-most item that accepts pointer input.
        std::size_t taker = hits.size();
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (accepts_pointer(hits[i].item)) {
                taker = i;
                break;
            }
        // Focus goes only to what the press reaches: an item at or in front of
        // the one that takes it, never one hidden behind it.
        for (std::size_t i = 0; i < hits.size() && i <= taker; ++i)
            if (takes_focus_on_press(hits[i].item)) {
                // With a KeyArea in front of a PointerArea in front of a TextField, taker is 1:
                // the KeyArea gets the focus and the TextField is not even looked at. If nothing
                // in reach takes focus, the present focus item keeps it.
                set_focus_item({hits[i].component.downgrade(), hits[i].index});
                break;
            }
        double_pending_ = false;
        scroll_candidate_ = {};
        if (taker == hits.size()) {
            // A press on nothing also breaks the pair, so presses on an item before and after it
            // make no double click.
            last_press_ = {};
            request_redraw();
            return;
        }
        HitResult& h = hits[taker];
        ItemWeak target{h.component.downgrade(), h.index};
        // Also records this press for the next comparison, so it must run exactly once per press
        // that has a taker.
        double_pending_ = second_press_of_double_click(event, target);
        if (auto* area = h.item.as<PointerArea>()) {
            // From here moves go to this item, even outside its bounds, until a release or cancel.
            grab_ = target;
            // A press can arrive with no move before it, so the hover is brought up to date here.
            set_hover(target, h.local);
            area->pressed_x.set(h.local.x);
            area->pressed_y.set(h.local.y);
            area->pressed.set(true);
            // Over a scroll area's content a drag may still become the area's.
            for (std::size_t i = taker + 1; i < hits.size(); ++i)
                if (drags_to_scroll(hits[i].item)) {
                    // The first match behind the taker is the front-most scrolling area there. It
                    // is only a candidate: a press that stays within the threshold ends as an
                    // ordinary click.
                    scroll_candidate_ = {hits[i].component.downgrade(), hits[i].index};
                    press_position_ = event.position;
                    break;
                }
            deliver(*area, h.local, event.kind);
        } else if (auto* field = h.item.as<TextField>()) {
            grab_ = target;
            // hover_ is meant for pointer areas, so a text field is remembered by a flag instead.
            // It keeps the I-beam after the release, until the next move decides again.
            set_hover({}, {});
            hover_text_field_ = true;
            // The second press of a double click selects the word under it.
            auto placed = local_of(target);
            text_field_pointer_press(*field, h.local, adapter_->text_measurer(), double_pending_,
                                     event.modifiers.shift, placed ? placed->second.width : paint::unbounded);
        } else if (drags_to_scroll(h.item)) {
            // No grab is set for a scroll drag; the move case looks at scroll_drag_ before
            // anything else.
            scroll_drag_ = target;
            drag_last_ = event.position;
        }
        request_redraw();
        return;
    }
    case PointerEventKind::move: {
        // Moves are tried in a fixed order: a running scroll drag, a candidate past its threshold,
        // the grabbed item, and last the hover.
        if (Resolved s = resolve(scroll_drag_); s.component) {
            auto* area = s.item.as<ScrollArea>();
            // The content follows the pointer in the area's own coordinates
            // (a move maps without the translation), so under a scaled
            // transform it stays under the finger.
            auto m = from_window(scroll_drag_);
            if (area && m) {
                const paint::Affine& inv = m->first;
                const float dx = event.position.x - drag_last_.x, dy = event.position.y - drag_last_.y;
                // Only the linear part of the inverse is applied, as this is a distance and not a
                // point. For an area shown at twice its size a and d are 0.5, so 10 units of
                // pointer travel scroll the content by 5.
                scroll_area_scroll(*area, m->second, inv.a * dx + inv.c * dy, inv.b * dx + inv.d * dy);
                drag_last_ = event.position;
                request_redraw();
            }
            return;
        }
        // Each axis is tested alone and must exceed the threshold: from a press at (100, 100), a
        // move to (104, 104) is still a click, while (105, 100) starts the scroll.
        if (scroll_candidate_.component && grab_.component &&
            (std::fabs(event.position.x - press_position_.x) > scroll_drag_threshold ||
             std::fabs(event.position.y - press_position_.y) > scroll_drag_threshold)) {
            // Dragged past the threshold over scrolling content: the area takes the
            // pointer, and the item that had the press is cancelled, not clicked.
            ItemWeak area = std::exchange(scroll_candidate_, {});
            // The area may have gone or stopped scrolling since the press, so it is checked again.
            // The candidate is already cleared, so on failure the pressed item keeps the rest of
            // the drag.
            if (Resolved s = resolve(area); s.component && drags_to_scroll(s.item)) {
                route_pointer(
                    {PointerEventKind::cancel, event.position, PointerButton::none, event.modifiers});
                // Set after the cancel, which clears scroll_drag_ itself.
                scroll_drag_ = area;
                // Starting from the press keeps the distance used up by the threshold: pressed at
                // x 100 and first past it at 106, the content moves by the full 6.
                drag_last_ = press_position_;
                route_pointer(event);
                return;
            }
        }
        if (Resolved g = resolve(grab_); g.component) {
            auto lg = local_of(grab_);
            if (!lg) return;
            if (auto* area = g.item.as<PointerArea>()) {
                deliver(*area, lg->first, PointerEventKind::move);
                area->moved.call();
            } else if (auto* field = g.item.as<TextField>()) {
                text_field_pointer_drag(*field, lg->first, adapter_->text_measurer(), lg->second.width);
            }
            request_redraw();
            return;
        }
        // Hover: the front-most enabled pointer area under the pointer.
        std::optional<HitResult> hit = item_at(event.position);
        if (hit && hit->item.as<PointerArea>()) {
            ItemWeak w{hit->component.downgrade(), hit->index};
            set_hover(w, hit->local);
            // A hover move reaches pointer_event only; the moved callback is kept for an area that
            // holds the press.
            deliver(*hit->item.as<PointerArea>(), hit->local, PointerEventKind::move);
        } else {
            set_hover({}, {});
            hover_text_field_ = hit && hit->item.as<TextField>();
        }
        if (hit && hit->item.as<PointerArea>()) hover_text_field_ = false;
        return;
    }
    case PointerEventKind::release: {
        // The release of whichever button ends the press. The state is emptied before any handler
        // runs, so a handler that looks at it or routes another event finds nothing held.
        scroll_drag_ = {};
        scroll_candidate_ = {};
        ItemWeak grabbed = std::exchange(grab_, {});
        Resolved g = resolve(grabbed);
        if (!g.component) return;
        bool completes_double = std::exchange(double_pending_, false) && event.button == PointerButton::left;
        if (auto* area = g.item.as<PointerArea>()) {
            auto lg = local_of(grabbed);
            paint::PointF local = lg ? lg->first : paint::PointF{};
            // Inside means where a press would reach it: within its rectangle and every clip above it.
            bool inside = false;
            // Looks through all the hits, not just the front one, so an area covered by another
            // item still counts as released inside.
            for (auto& h : items_at(event.position))
                if (same_item(grabbed, h.component, h.index)) inside = true;
            // The double click is told before the up that completes it, so a
            // handler that resets a value sees the drag of the second press end after it.
            if (inside && completes_double) area->double_clicked.call();
            area->pressed.set(false);
            deliver(*area, local, PointerEventKind::release);
            // The second release of a pair reports clicked as well, so the order there is
            // double_clicked, release event, clicked.
            if (inside && event.button == PointerButton::left) area->clicked.call();
            if (!inside) {
                // Released outside: hover moves to whatever is under the pointer now.
                PointerEvent move = event;
                move.kind = PointerEventKind::move;
                route_pointer(move);
            }
        }
        request_redraw();
        return;
    }
    case PointerEventKind::cancel: {
        scroll_drag_ = {};
        scroll_candidate_ = {};
        double_pending_ = false;
        // The abandoned press must not count as the first half of a double click. The hover stays
        // as it was.
        last_press_ = {};
        ItemWeak grabbed = std::exchange(grab_, {});
        Resolved g = resolve(grabbed);
        if (!g.component) return;
        if (auto* area = g.item.as<PointerArea>()) {
            area->pressed.set(false);
            // Cancel and leave are passed on as they came: the position is not mapped to the item,
            // and mouse_x and mouse_y keep their last values.
            PointerEvent e = event;
            area->pointer_event.call(e);
        }
        request_redraw();
        return;
    }
    case PointerEventKind::leave: {
        // The area hears the leave while has_hover is still true. A grab is not touched, so a held
        // drag goes on outside the window.
        if (Resolved h = resolve(hover_); h.component)
            if (auto* area = h.item.as<PointerArea>()) {
                PointerEvent e = event;
                area->pointer_event.call(e);
            }
        set_hover({}, {});
        hover_text_field_ = false;
        return;
    }
    }
}

// A recognised pair is forgotten at once, so four quick presses make two double clicks, and the
// third press counts as a first.
bool UiWindow::second_press_of_double_click(const PointerEvent& event, const ItemWeak& target) {
    // Only the left button makes double clicks; any other press starts afresh.
    if (event.button != PointerButton::left) {
        last_press_ = {};
        return false;
    }
    std::uint64_t now = adapter_->loop().clock().now_ns();
    DoubleClickSettings settings = adapter_->double_click_settings();
    // A reference, so last_press_ may be overwritten only after the comparison. The system times
    // are subtracted as 32-bit values, which survives a wrap of the counter: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    const LastPress& last = last_press_;
    // The window system's times when both presses have one: a frame drawn
    // between handling the two must not part a quick double click.
    bool in_time = event.time_ms && last.system_ms
                       ? std::uint32_t(*event.time_ms - *last.system_ms) <= settings.interval_ms
                       : now >= last.time_ns && now - last.time_ns <= settings.interval_ms * 1'000'000;
    bool second = last.valid && last.target == target && in_time &&
                  std::fabs(event.position.x - last.position.x) <= settings.distance &&
                  std::fabs(event.position.y - last.position.y) <= settings.distance;
    // After a double click the next press starts a new one.
    if (second)
        last_press_ = {};
    else
        last_press_ = {now, event.time_ms, event.position, target, true};
    return second;
}

void UiWindow::set_hover(const ItemWeak& item, paint::PointF) {
    if (hover_ == item) return;
    // The old area is switched off before the new one is switched on, so this change never leaves
    // both with has_hover set.
    if (Resolved old = resolve(hover_); old.component)
        if (auto* a = old.item.as<PointerArea>()) a->has_hover.set(false);
    hover_ = item;
    if (Resolved now = resolve(hover_); now.component)
        if (auto* a = now.item.as<PointerArea>()) a->has_hover.set(true);
}

void UiWindow::update_cursor() {
    CursorShape shape = CursorShape::arrow;
    // The grab comes before the hover, so the cursor keeps its shape while a drag passes over
    // other items.
    const ItemWeak& over = grab_.component ? grab_ : hover_;
    if (Resolved r = resolve(over); r.component) {
        if (auto* a = r.item.as<PointerArea>()) shape = a->mouse_cursor.get();
        if (r.item.as<TextField>()) shape = CursorShape::ibeam;
    } else if (hover_text_field_) {
        shape = CursorShape::ibeam;
    }
    // The adapter is told only of a real change, not on each pointer move.
    if (shape != cursor_) {
        cursor_ = shape;
        adapter_->set_cursor(shape);
    }
}

void UiWindow::dispatch_wheel(const WheelEvent& event) {
    auto hits = items_at(event.position);
    // The wheel goes from front to back until someone takes it. A handler that does not accept, or
    // an area for which scroll_area_scroll answers false, lets it through to the next item behind.
    for (auto& h : hits) {
        if (auto* area = h.item.as<PointerArea>()) {
            if (!area->enabled.get()) continue;
            WheelEvent e = event;
            e.position = h.local;
            if (area->scroll_event.call(e) == EventResult::accept) return;
        } else if (auto* scroll = h.item.as<ScrollArea>()) {
            if (!scroll->interactive.get() || !scroll->wheel_enabled.get()) continue;
            RectF g = h.component.ops().item_geometry(*h.component.get(), h.index);
            if (scroll_area_scroll(*scroll, g, event.delta_x, event.delta_y)) {
                request_redraw();
                return;
            }
        }
    }
}

// ---- keys and focus ------------------------------------------------------------

void UiWindow::set_focus_item(const ItemWeak& item) {
    if (focus_ == item) return;
    // focus_ changes before the handlers run, so one that hears focus_changed(false) already sees
    // the new focus item.
    ItemWeak old = std::exchange(focus_, item);
    if (Resolved o = resolve(old); o.component) {
        if (auto* k = o.item.as<KeyArea>()) {
            k->has_focus.set(false);
            k->focus_changed.call(false);
        } else if (auto* t = o.item.as<TextField>()) {
            t->has_focus.set(false);
            t->focus_changed.call(false);
        }
    }
    // Reads focus_ again and not the argument: a handler above may have removed the tree, and
    // tree_unregistered then empties focus_.
    if (Resolved n = resolve(focus_); n.component) {
        if (auto* k = n.item.as<KeyArea>()) {
            k->has_focus.set(true);
            k->focus_changed.call(true);
        } else if (auto* t = n.item.as<TextField>()) {
            t->has_focus.set(true);
            t->focus_changed.call(true);
        }
    } else {
        // Asking for an item that has gone therefore clears the focus.
        focus_ = {};
    }
    request_redraw();
}

void UiWindow::dispatch_key(const KeyEvent& delivered) {
    KeyEvent event = delivered;
    if (event.text.empty()) event.text = key_text(event.key);
    Resolved f = resolve(focus_);
    EventResult result = EventResult::reject;
    if (f.component) {
        if (auto* k = f.item.as<KeyArea>()) {
            // A disabled KeyArea leaves the result at reject, so Tab can still move the focus away
            // from it.
            if (k->enabled.get())
                result = event.kind == KeyEventKind::press ? k->key_pressed.call(event)
                                                           : k->key_released.call(event);
        } else if (auto* t = f.item.as<TextField>()) {
            if (event.kind == KeyEventKind::press) {
                // The field's own callback comes first and can override both paste and the
                // built-in editing, which run only when it rejects. Key releases are not passed to
                // a text field.
                result = t->key_pressed.call(event);
                if (result == EventResult::reject && t->enabled.get_untracked() && is_paste_key(event)) {
                    // The text arrives when the clipboard's owner answers; it goes
                    // into the field if that still has the focus then.
                    adapter_->request_clipboard_text([target = focus_](std::optional<std::string> text) {
                        Resolved r = resolve(target);
                        auto* field = r.component ? r.item.as<TextField>() : nullptr;
                        if (field && text && field->has_focus.get_untracked())
                            text_field_paste(*field, *text);
                    });
                    // Accepted at once although the text is still to come, so the key goes neither
                    // to text_field_key nor on to the Tab handling.
                    result = EventResult::accept;
                } else if (result == EventResult::reject) {
                    result = text_field_key(*t, event, adapter_);
                }
            }
        }
    }
    if (result == EventResult::accept) {
        request_redraw();
        return;
    }
    // Tab moves the focus through the focusable items in drawing order.
    if (event.kind == KeyEventKind::press && (event.key == Key::tab || event.key == Key::back_tab)) {
        std::vector<ItemWeak> chain;
        // The chain is built anew for each Tab, so items that were added, removed or disabled
        // since the last one are taken into account.
        walk_placed_items(component(), TraversalOrder::back_to_front, [&](const PlacedItem& it) {
            if (focusable_by_tab(it.item)) chain.push_back({it.component->downgrade(), it.index});
            return WalkAction::go_on;
        });
        if (chain.empty()) return;
        auto at = std::find(chain.begin(), chain.end(), focus_);
        bool back = event.key == Key::back_tab || event.modifiers.shift;
        std::size_t i;
        if (at == chain.end())
            i = back ? chain.size() - 1 : 0;
        else {
            std::size_t cur = std::size_t(at - chain.begin());
            // Both ways wrap: with 3 items, forward from 2 gives 0, and back from 0 gives (0 + 3 -
            // 1) % 3 = 2. Adding the size first keeps the unsigned value from going below zero.
            i = back ? (cur + chain.size() - 1) % chain.size() : (cur + 1) % chain.size();
        }
        set_focus_item(chain[i]);
    }
}

void UiWindow::dispatch_focus(bool active) {
    // The focus item is kept while the window is inactive, so keys reach the same item when it
    // becomes active again.
    active_ = active;
    // A press still held when the window loses the focus is abandoned.
    if (!active && (grab_.component || scroll_drag_.component))
        route_pointer({PointerEventKind::cancel, {}, PointerButton::none, {}});
    request_redraw();
}

void UiWindow::dispatch_resize(paint::SizeF size) {
    // Only the root window item is resized. The adapter is not told, as the size comes in from the
    // native window.
    if (ComponentRef root = component()) {
        ItemRef r = root.ops().get_item_ref(*root.get(), 0);
        if (auto* w = r.as<WindowItem>()) {
            w->width.set(size.width);
            w->height.set(size.height);
        }
    }
    request_redraw();
}

bool UiWindow::dispatch_close_requested() {
    if (!close_requested.has_handler()) return true;
    return close_requested.call();
}

void UiWindow::request_redraw() {
    // Only marked: what to draw comes from the items' trackers when the loop
    // settles the window after this event. Asking the adapter here would mean
    // the whole window (its empty region), a full repaint for every press,
    // key and drag step, which on a slow painter holds the input back for as
    // long as that frame takes.
    redraw_requested_ = true;
}

void UiWindow::tree_registered(Component&) {
    hits_.invalidate();
    request_redraw();
}

// Matches this one instance by its box; a nested instance is covered only by its own call. The
// references are emptied without callbacks, so the leaving items hear no focus_changed and no
// cancel.
void UiWindow::tree_unregistered(Component& c) {
    // The window keeps no reference into a tree that leaves.
    ComponentBox* box = c.self.box();
    hits_.invalidate();
    auto drop = [&](ItemWeak& w) {
        if (w.component.box() == box) w = {};
    };
    drop(focus_);
    drop(grab_);
    drop(hover_);
    drop(scroll_drag_);
    drop(scroll_candidate_);
    // The time and position of the last press stay, but with an empty target it can no longer
    // match a press on an item.
    drop(last_press_.target);
    request_redraw();
}

} // namespace larkspur::ui
