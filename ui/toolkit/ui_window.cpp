/*
 * Keeps the state a window holds for its component tree and answers the calls its adapter makes. A
 * new root clears what belonged to the previous one and asks for a redraw, as does a resize. A
 * redraw request only raises a flag, so several in a row count as one.
 */
#include "ui/toolkit/ui_window.h"

#include "ui/toolkit/window/window_adapter.h"

namespace larkspur::ui {

UiWindow::UiWindow(WindowAdapter& adapter) : adapter_(&adapter) {}
UiWindow::~UiWindow() = default;

void UiWindow::set_component(const ComponentRef& root) {
    // Only a weak reference is kept, so the caller must keep the root alive.
    root_ = root.downgrade();
    focus_ = {};
    grab_ = {};
    hover_ = {};
    scroll_drag_ = {};
    request_redraw();
}

bool UiWindow::update() { return false; }
void UiWindow::dispatch_pointer(const PointerEvent&) {}
void UiWindow::dispatch_wheel(const WheelEvent&) {}
void UiWindow::dispatch_key(const KeyEvent&) {}
void UiWindow::dispatch_focus(bool active) { active_ = active; }
void UiWindow::dispatch_resize(paint::SizeF) { request_redraw(); }
// With no handler set the answer is true, on which the native adapter hides the window.
bool UiWindow::dispatch_close_requested() { return close_requested.has_handler() ? close_requested.call() : true; }
void UiWindow::set_focus_item(const ItemWeak& item) { focus_ = item; }
std::optional<HitResult> UiWindow::item_at(paint::PointF) const { return std::nullopt; }
std::vector<HitResult> UiWindow::items_at(paint::PointF) const { return {}; }
std::optional<paint::RectF> UiWindow::window_rect(const ItemWeak&) const { return std::nullopt; }
std::vector<UiWindow::AccessibleNode> UiWindow::accessible_nodes() const { return {}; }
void UiWindow::request_redraw() { redraw_requested_ = true; }
void UiWindow::tree_registered(Component&) {}
void UiWindow::tree_unregistered(Component&) {}
void UiWindow::route_pointer(const PointerEvent&) {}
void UiWindow::set_hover(const ItemWeak&, paint::PointF) {}
void UiWindow::update_cursor() {}

} // namespace larkspur::ui
