// AccessibleTree: what the platform bridges (AT-SPI through ATK on Linux, UI
// Automation on Windows) read of one window. It is fed only by the item tree
// (each component's accessible_role, accessible_string_property and
// accessible_actions, and the placement walk), so it knows nothing of the
// editor. The accessible items are the window's children in tree order,
// dynamic-node instances included; none of them nests another.
//
// A refresh walks the tree under dependency tracking, so it is repeated only
// when something it read (a label, a text, a dynamic node, a geometry, a
// focus flag) has changed, and it reports what differs from the last walk.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/paint/geometry.h"
#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

class UiWindow;

struct AccessibleNodeInfo {
    ItemWeak item;
    AccessibleRole role = AccessibleRole::none;
    std::string label;
    std::string value; // a text input's text
    std::string description;
    AccessibleActions actions = 0;
    bool focusable = false;
    bool focused = false;
    bool enabled = true;
    bool read_only = true;
    std::int32_t caret = 0;   // bytes into `value` (text inputs)
    std::int32_t anchor = 0;  // the selection's other end; equal to `caret`: none
    paint::RectF window_rect; // logical pixels
};

// What one refresh found different from the walk before it. Indices into the
// old node list (removed) and the new one (added, relabelled).
struct AccessibleTreeChanges {
    std::vector<AccessibleNodeInfo> removed;
    std::vector<std::size_t> removed_at; // their old indices, ascending
    std::vector<std::size_t> added;      // new indices, ascending
    std::vector<std::size_t> relabelled; // label changed
    std::vector<std::size_t> revalued;   // value (text) changed
    std::vector<std::size_t> restated;   // enabled, read-only or focusable changed
    std::vector<std::size_t> recareted;  // a text input's caret or selection moved
    std::optional<std::size_t> focus;    // the new focus node, when focus moved to one
    bool focus_moved = false;
    bool empty() const {
        return removed.empty() && added.empty() && relabelled.empty() && revalued.empty() &&
               restated.empty() && recareted.empty() && !focus_moved;
    }
};

class AccessibleTree {
public:
    explicit AccessibleTree(UiWindow& window);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Walks the tree again when something it read changed (or on the first
    // call) and fills `changes`; answers whether it walked.
    bool refresh(AccessibleTreeChanges& changes);

    const std::vector<AccessibleNodeInfo>& nodes() const { return nodes_; }
    std::optional<std::size_t> find(const ItemWeak& item) const;

    // Requests of a client, through the item's own operations and the
    // window's focus. Each answers false when the item is gone or does not
    // offer it; the next refresh reports what they changed.
    bool set_value(const ItemWeak& item, std::string_view text);
    bool replace_selected_text(const ItemWeak& item, std::string_view text);
    // Byte offsets into the item's value: the anchor at start, the caret at end.
    bool set_selection(const ItemWeak& item, std::size_t start, std::size_t end);
    bool focus(const ItemWeak& item);

    UiWindow& window() const { return *window_; }

private:
    class Watch final : public Dependent {
    public:
        void mark_dirty() override { dirty = true; }
        bool dirty = true;
    };
    std::vector<AccessibleNodeInfo> walk();

    UiWindow* window_;
    Watch watch_;
    std::vector<AccessibleNodeInfo> nodes_;
    const void* walked_root_ = nullptr; // the root component's box at the last walk
    bool walked_ = false;
};

// Byte offsets of UTF-8 text and the character (code point) offsets the
// platforms count in.
std::size_t utf8_char_count(std::string_view text);
std::size_t utf8_byte_offset(std::string_view text, std::size_t chars); // clamped to the end
std::size_t utf8_char_offset(std::string_view text, std::size_t bytes);
// Code points of `text`, for UTF-16 hosts.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

} // namespace larkspur::ui
