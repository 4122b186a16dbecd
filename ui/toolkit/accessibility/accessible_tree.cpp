/*
 * Keeps a flat list of a window's accessible items and reports how it differs from the list
 * before. refresh() is the entry: it returns early while nothing the last walk read has changed,
 * otherwise it calls walk(), compares the two lists by item identity and stores the new one.
 * Requests in the other direction, such as setting a value or the focus, go straight to the window
 * and show up in the list at a later refresh(). The free functions at the end convert text offsets
 * and encodings.
 */
#include "ui/toolkit/accessibility/accessible_tree.h"

#include <algorithm>
#include <map>
#include <utility>

#include "ui/toolkit/tree/item_walk.h"
#include "ui/toolkit/text/text_editing.h"
#include "ui/toolkit/window/ui_window.h"

namespace larkspur::ui {
namespace {

using NodeKey = std::pair<const void*, std::uint32_t>;
// Identity of an item: its component's address and its index there. An address can be used again
// after a component is gone, so a match also needs a check that the old component is alive.
NodeKey key_of(const ItemWeak& w) {
    return {w.component.box(), w.index};
}

bool read_string(const ItemTreeOps& ops, Component& c, std::uint32_t index, AccessibleStringProperty which,
                 std::string& out) {
    SharedText text;
    // Without an answer `out` stays as it was, which lets a caller keep a value it filled in
    // earlier.
    if (!ops.accessible_string_property(c, index, which, text)) return false;
    out = text.str();
    return true;
}

} // namespace

AccessibleTree::AccessibleTree(UiWindow& window) : window_(&window) {}
AccessibleTree::~AccessibleTree() = default;

std::vector<AccessibleNodeInfo> AccessibleTree::walk() {
    std::vector<AccessibleNodeInfo> out;
    ComponentRef root = window_->component();
    walked_root_ = root.box();
    // Old dependencies are dropped and the flag cleared before the scope opens. From then on the
    // properties read in the walk mark watch_ dirty when they change.
    watch_.clear_dependencies();
    watch_.dirty = false;
    Dependent::Scope scope(&watch_);
    const ItemWeak& focus = window_->focus_item();
    walk_placed_items(root, TraversalOrder::back_to_front, [&](const PlacedItem& it) {
        Component& c = *it.component->get();
        const ItemTreeOps& ops = it.component->ops();
        AccessibleRole role = ops.accessible_role(c, it.index);
        // An item without a role is left out of the list, but the walk goes on.
        if (role == AccessibleRole::none) return WalkAction::go_on;
        AccessibleNodeInfo n;
        n.item = ItemWeak{it.component->downgrade(), it.index};
        n.role = role;
        read_string(ops, c, it.index, AccessibleStringProperty::label, n.label);
        read_string(ops, c, it.index, AccessibleStringProperty::description, n.description);
        n.actions = ops.accessible_actions(c, it.index);
        // Text inputs start as editable and other roles as read-only; the checks below can still
        // override this.
        n.read_only = role != AccessibleRole::text_input;
        if (auto* field = it.item.as<TextField>()) {
            n.enabled = field->enabled.get();
            n.read_only = field->read_only.get();
            n.focusable = n.enabled;
            n.value = field->text.get().str();
            n.caret = field->cursor_position.get();
            n.anchor = field->anchor_position.get();
            // The result is not needed: the read makes the walk depend on the focus flag, so a
            // focus change triggers a new one.
            field->has_focus.get();
        } else if (auto* keys = it.item.as<KeyArea>()) {
            n.enabled = keys->enabled.get();
            n.focusable = n.enabled;
            keys->has_focus.get();
        }
        // Replaces the field's text only if the component gives a value of its own.
        read_string(ops, c, it.index, AccessibleStringProperty::value, n.value);
        // The component's own answers come before what the item kind suggests.
        std::string flag;
        if (read_string(ops, c, it.index, AccessibleStringProperty::enabled, flag))
            n.enabled = flag == "true";
        if (read_string(ops, c, it.index, AccessibleStringProperty::read_only, flag))
            n.read_only = flag == "true";
        n.focused = n.item == focus;
        // The item's own rectangle, carried into window coordinates as a bounding box.
        n.window_rect = it.to_window.map_bounds({0, 0, it.geometry.width, it.geometry.height});
        out.push_back(std::move(n));
        return WalkAction::go_on;
    });
    return out;
}

// Returns whether the list was rebuilt, which can be true with no differences found. In `changes`,
// removed_at holds positions in the old list, while the other positions, the focus included, refer
// to the new one.
bool AccessibleTree::refresh(AccessibleTreeChanges& changes) {
    changes = {};
    // A root that went or changed is no property the walk could depend on.
    if (walked_ && !watch_.dirty && window_->component().box() == walked_root_) {
        // Focus can move between items whose flags the walk did not read.
        const ItemWeak& focus = window_->focus_item();
        bool same = true;
        for (const auto& n : nodes_)
            if (n.focused != (n.item == focus)) same = false;
        if (same) return false;
    }
    std::vector<AccessibleNodeInfo> next = walk();
    walked_ = true;

    std::map<NodeKey, std::size_t> old_index;
    for (std::size_t i = 0; i < nodes_.size(); ++i) old_index[key_of(nodes_[i].item)] = i;
    std::vector<bool> kept(nodes_.size(), false);
    std::optional<std::size_t> old_focus, new_focus;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].focused) old_focus = i;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (next[i].focused) new_focus = i;
        auto found = old_index.find(key_of(next[i].item));
        // A dead component's entry does not count as a match even if the key is equal: the new
        // item is reported as added and the old one, still not kept, as removed.
        if (found == old_index.end() || !nodes_[found->second].item.component.alive()) {
            changes.added.push_back(i);
            continue;
        }
        const AccessibleNodeInfo& before = nodes_[found->second];
        kept[found->second] = true;
        if (before.label != next[i].label) changes.relabelled.push_back(i);
        if (before.value != next[i].value) changes.revalued.push_back(i);
        if (before.enabled != next[i].enabled || before.read_only != next[i].read_only ||
            before.focusable != next[i].focusable)
            changes.restated.push_back(i);
        if (before.caret != next[i].caret || before.anchor != next[i].anchor) changes.recareted.push_back(i);
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (kept[i]) continue;
        changes.removed_at.push_back(i);
        // A copy, because the old list is replaced at the end.
        changes.removed.push_back(nodes_[i]);
    }
    bool had_focus = old_focus.has_value();
    // Focus is compared by item, not by position: if an insertion moves the focused item from 3 to
    // 4, the focus has not moved. The has_value() test keeps "no focus" apart from a real key.
    NodeKey old_key = had_focus ? key_of(nodes_[*old_focus].item) : NodeKey{};
    NodeKey new_key = new_focus ? key_of(next[*new_focus].item) : NodeKey{};
    if (had_focus != new_focus.has_value() || old_key != new_key) {
        changes.focus_moved = true;
        changes.focus = new_focus;
    }
    // Comes last, since the comparison above still reads the old list.
    nodes_ = std::move(next);
    return true;
}

// Searches the list of the last refresh(), so an item that appeared since is not found.
std::optional<std::size_t> AccessibleTree::find(const ItemWeak& item) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].item == item) return i;
    return std::nullopt;
}

bool AccessibleTree::set_value(const ItemWeak& item, std::string_view text) {
    return window_->accessible_action(item, AccessibleAction::set_value, SharedText(text));
}

bool AccessibleTree::replace_selected_text(const ItemWeak& item, std::string_view text) {
    return window_->accessible_action(item, AccessibleAction::replace_selected_text, SharedText(text));
}

bool AccessibleTree::set_selection(const ItemWeak& item, std::size_t start, std::size_t end) {
    return window_->accessible_action(item, AccessibleAction::set_selection,
                                      accessible_selection_value(std::int64_t(start), std::int64_t(end)));
}

// Only an enabled text field or key area can take the focus; a component that is gone, another
// kind of item or a disabled one gives false. The flags are read untracked so that asking creates
// no dependency.
bool AccessibleTree::focus(const ItemWeak& item) {
    ComponentRef c = item.component.upgrade();
    if (!c) return false;
    ItemRef ref = c.ops().get_item_ref(*c.get(), item.index);
    bool can = false;
    if (auto* f = ref.as<TextField>()) can = f->enabled.get_untracked();
    if (auto* k = ref.as<KeyArea>()) can = k->enabled.get_untracked();
    if (!can) return false;
    window_->set_focus_item(item);
    return true;
}

// ---- text offsets ---------------------------------------------------------------

namespace {
bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

// Counts the bytes that start a character: "aé" has three bytes and gives 2.
std::size_t utf8_char_count(std::string_view text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// Byte where character number `chars` starts: in "aéb", 2 gives 3. A count at or past the end
// gives the text's size.
std::size_t utf8_byte_offset(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        if (seen == chars) return i;
        ++seen;
    }
    return text.size();
}

std::size_t utf8_char_offset(std::string_view text, std::size_t bytes) {
    // An offset beyond the text is cut to its end. One inside a character counts that character,
    // as its first byte is already included.
    return utf8_char_count(text.substr(0, std::min(bytes, text.size())));
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        // Stays the replacement character when the lead byte is not valid or the sequence runs
        // past the end of the text.
        std::uint32_t cp = 0xFFFD;
        // The lead byte's top bits give the length. A stray continuation byte gets length 1, so
        // the loop still moves on.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (len == 1 && b < 0x80) {
            cp = b;
        } else if (len > 1 && i + len <= text.size()) {
            // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
            // For C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
            cp = b & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += len;
        if (cp >= 0x10000) {
            // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which gives D83D
            // and DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // A high surrogate counts only with a low one right after it; the pair is joined and the
        // second unit skipped.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // Half a pair on its own has no UTF-8 form and becomes the replacement character.
            cp = 0xFFFD;
        }
        // One to four bytes by size, six bits in each continuation byte: 0xE9 becomes C3 A9.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace larkspur::ui
