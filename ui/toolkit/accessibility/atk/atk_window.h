// One window on the accessibility bus: its frame object (a child of the
// application root) and one object per accessible item, kept in the order
// of the toolkit's AccessibleTree. After every settle pass the tree is
// refreshed (only when something it read changed) and the differences go
// out as ATK signals: children added and removed, names and texts changed,
// states changed, focus moved. UI thread only.
#pragma once

#include <atk/atk.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/accessibility/accessible_tree.h"

namespace larkspur::ui {
class WindowAdapter;
}

namespace larkspur::ui::atk {

class AtkWindow {
public:
    // `title` is the window's title as its bridge keeps it.
    AtkWindow(WindowAdapter& adapter, const std::string& title);
    ~AtkWindow();
    AtkWindow(const AtkWindow&) = delete;
    AtkWindow& operator=(const AtkWindow&) = delete;

    void title_changed();

    // What the objects ask.
    AtkObject* frame() const { return frame_; }
    std::size_t child_count() const { return objects_.size(); }
    AtkObject* child(std::size_t i) const { return i < objects_.size() ? objects_[i] : nullptr; }
    int index_of(AtkObject* object) const;
    const AccessibleNodeInfo* info_of(AtkObject* object) const;
    std::string title() const;
    bool visible() const;
    bool active() const;
    // A rectangle in logical window pixels, in the client's coordinates.
    AtkRectangle extents(const paint::RectF& window_rect, AtkCoordType coords) const;
    AtkRectangle frame_extents(AtkCoordType coords) const;

    AccessibleTree& tree() { return tree_; }

    // The idle pass: refresh and signal.
    void update();

private:
    WindowAdapter* adapter_;
    const std::string* title_;
    AccessibleTree tree_;
    AtkObject* frame_ = nullptr;
    std::vector<AtkObject*> objects_; // parallel to tree_.nodes()
    AtkObject* focused_ = nullptr;    // one of objects_, or none
    int idle_hook_ = 0;
};

// The GObject side (atk_objects.cpp).
AtkObject* make_application_object();
AtkObject* make_frame_object(AtkWindow& window);
AtkObject* make_node_object(AtkWindow& window, AccessibleRole role);
// The node's last known text, for change signals.
std::string& node_text(AtkObject* node);
// The object no longer answers (its item or window is gone).
void retire_object(AtkObject* object);
// The windows the application root lists.
std::vector<AtkWindow*>& application_windows();

} // namespace larkspur::ui::atk
