/*
 * Mirrors one window's accessible tree as ATK objects and signals the differences to clients.
 * Construction makes the frame, lists the window under the application root and hooks update()
 * into the loop's idle pass. Each update() refreshes the tree, rebuilds objects_ to match its
 * nodes place for place, and only then reports additions, texts, states and focus. Queries turn an
 * object into its node through that shared place, so the two lists must stay parallel.
 */
#include "ui/toolkit/accessibility/atk/atk_window.h"

#include <algorithm>
#include <cmath>

#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui::atk {
namespace {

// The text an object shows through its text interface.
std::string shown_text(const AccessibleNodeInfo& n) {
    // An input's text is what was typed, so its label is left out here.
    return n.role == AccessibleRole::text_input ? n.value : n.label;
}

// The whole text is replaced, with no search for the part that differs: "ab" becoming "abc" goes
// out as a removal of 2 characters at 0, then an insertion of 3 at 0. An empty side sends nothing.
void emit_text_change(AtkObject* object, const std::string& before, const std::string& after) {
    if (!ATK_IS_TEXT(object)) return;
    if (!before.empty())
        g_signal_emit_by_name(object, "text-remove", 0, gint(utf8_char_count(before)), before.c_str());
    if (!after.empty())
        g_signal_emit_by_name(object, "text-insert", 0, gint(utf8_char_count(after)), after.c_str());
}

} // namespace

// Only the address of the title is kept, so the string must outlive this object, and title() reads
// its current text.
AtkWindow::AtkWindow(WindowAdapter& adapter, const std::string& title)
    : adapter_(&adapter), title_(&title), tree_(adapter.window()) {
    frame_ = make_frame_object(*this);
    // Appended at the end: LinuxBridge::start() takes the last place as the new window's child
    // index.
    application_windows().push_back(this);
    idle_hook_ = adapter.loop().add_idle_hook([this] { update(); });
    update();
}

AtkWindow::~AtkWindow() {
    // The hook goes first, so that no idle pass can reach a window being taken apart.
    adapter_->loop().remove_idle_hook(idle_hook_);
    auto& windows = application_windows();
    auto at = std::find(windows.begin(), windows.end(), this);
    // The place is taken before the erase, because the removal signal must carry the old child
    // index.
    gint index = gint(at - windows.begin());
    if (at != windows.end()) windows.erase(at);
    AtkObject* root = atk_get_root();
    if (root) g_signal_emit_by_name(root, "children-changed::remove", index, frame_);
    // Objects are retired after the signal, which still hands out the frame.
    for (AtkObject* o : objects_) retire_object(o);
    objects_.clear();
    retire_object(frame_);
}

int AtkWindow::index_of(AtkObject* object) const {
    auto at = std::find(objects_.begin(), objects_.end(), object);
    return at == objects_.end() ? -1 : int(at - objects_.begin());
}

// Null for an object that is not in the list. The upper bound matters during update(), when the
// tree is already refreshed but objects_ may still be the longer old list. The pointer leads into
// the tree's nodes, so use it before the next refresh.
const AccessibleNodeInfo* AtkWindow::info_of(AtkObject* object) const {
    int i = index_of(object);
    if (i < 0 || std::size_t(i) >= tree_.nodes().size()) return nullptr;
    return &tree_.nodes()[std::size_t(i)];
}

std::string AtkWindow::title() const {
    return *title_;
}

void AtkWindow::title_changed() {
    g_object_notify(G_OBJECT(frame_), "accessible-name");
}

bool AtkWindow::visible() const {
    return adapter_->is_visible();
}

bool AtkWindow::active() const {
    return adapter_->window().window_active();
}

// Scales first, then adds the unscaled screen origin. With scale 1.5 and origin (200, 100), a
// rectangle at (10, 20) of 100 by 30 becomes (215, 130) of 150 by 45. For other coordinate types
// no origin is looked up.
AtkRectangle AtkWindow::extents(const paint::RectF& r, AtkCoordType coords) const {
    float scale = adapter_->scale_factor();
    paint::PointF origin;
    if (coords == ATK_XY_SCREEN)
        if (auto* native = native::native_window_of(*adapter_)) origin = native->screen_origin();
    AtkRectangle out;
    out.x = gint(std::lround(origin.x + r.x * scale));
    out.y = gint(std::lround(origin.y + r.y * scale));
    out.width = gint(std::lround(r.width * scale));
    out.height = gint(std::lround(r.height * scale));
    return out;
}

AtkRectangle AtkWindow::frame_extents(AtkCoordType coords) const {
    paint::SizeF size = adapter_->size();
    paint::PointF origin;
    if (coords == ATK_XY_SCREEN)
        if (auto* native = native::native_window_of(*adapter_)) origin = native->screen_origin();
    return {gint(std::lround(origin.x)), gint(std::lround(origin.y)), gint(std::lround(size.width)),
            gint(std::lround(size.height))};
}

void AtkWindow::update() {
    AccessibleTreeChanges changes;
    std::vector<AtkObject*> before = objects_;
    if (!tree_.refresh(changes)) return;
    const auto& nodes = tree_.nodes();

    // Removed ones first, from the back, at their old places.
    for (std::size_t k = changes.removed_at.size(); k-- > 0;) {
        // Going backwards keeps the smaller places valid: for removed_at {1, 3} in A B C D, D goes
        // first and B is still at 1.
        std::size_t old = changes.removed_at[k];
        AtkObject* o = before[old];
        before.erase(before.begin() + std::ptrdiff_t(old));
        g_signal_emit_by_name(frame_, "children-changed::remove", gint(old), o);
        // Forgotten before it is retired, so the focus step below does not signal an object that
        // is gone.
        if (o == focused_) focused_ = nullptr;
        retire_object(o);
    }
    // The kept ones keep their order; the new ones go in at their places.
    std::vector<AtkObject*> next;
    next.reserve(nodes.size());
    // Merges by place, which needs changes.added in ascending order. With A C kept and added {1},
    // the passes take A, a new object, then C.
    std::size_t kept = 0, added = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (added < changes.added.size() && changes.added[added] == i) {
            ++added;
            AtkObject* o = make_node_object(*this, nodes[i].role);
            // Seeding the text keeps the comparison below from reporting a new object as a text
            // change.
            node_text(o) = shown_text(nodes[i]);
            next.push_back(o);
        } else {
            next.push_back(before[kept++]);
        }
    }
    // From here on the places in the change lists index objects_ directly, and a client told of an
    // added child can fetch it.
    objects_ = std::move(next);
    for (std::size_t i : changes.added)
        g_signal_emit_by_name(frame_, "children-changed::add", gint(i), objects_[i]);

    for (std::size_t i : changes.relabelled) g_object_notify(G_OBJECT(objects_[i]), "accessible-name");
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        std::string now = shown_text(nodes[i]);
        std::string& was = node_text(objects_[i]);
        if (now == was) continue;
        // The new text is stored before the signals go out, so the next pass compares against it.
        std::string old = std::exchange(was, now);
        emit_text_change(objects_[i], old, now);
    }
    for (std::size_t i : changes.restated) {
        const auto& n = nodes[i];
        atk_object_notify_state_change(objects_[i], ATK_STATE_ENABLED, n.enabled);
        atk_object_notify_state_change(objects_[i], ATK_STATE_SENSITIVE, n.enabled);
        atk_object_notify_state_change(objects_[i], ATK_STATE_FOCUSABLE, n.focusable);
        if (n.role == AccessibleRole::text_input) {
            atk_object_notify_state_change(objects_[i], ATK_STATE_READ_ONLY, n.read_only);
            atk_object_notify_state_change(objects_[i], ATK_STATE_EDITABLE, !n.read_only);
        }
    }
    for (std::size_t i : changes.recareted) {
        if (!ATK_IS_TEXT(objects_[i])) continue;
        const auto& n = nodes[i];
        // ATK counts the caret in characters, so the stored offset is converted; a negative one
        // counts as 0.
        g_signal_emit_by_name(objects_[i], "text-caret-moved",
                              gint(utf8_char_offset(n.value, std::size_t(std::max(0, n.caret)))));
        g_signal_emit_by_name(objects_[i], "text-selection-changed");
    }
    if (changes.focus_moved) {
        // The old holder loses the state before the new one gains it. It is null here if its
        // object was removed in this pass.
        if (focused_) atk_object_notify_state_change(focused_, ATK_STATE_FOCUSED, FALSE);
        focused_ = changes.focus ? objects_[*changes.focus] : nullptr;
        if (focused_) atk_object_notify_state_change(focused_, ATK_STATE_FOCUSED, TRUE);
    }
}

} // namespace larkspur::ui::atk
