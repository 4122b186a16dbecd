// The GObject types behind the accessibility bus: the application root, one
// frame per window and one node per accessible item. Nodes of texts offer
// the component and text interfaces; nodes of text inputs add editable text
// and an action. Every answer is read from the window's AccessibleTree; an
// object whose item or window is gone answers as defunct.
#include <atk/atk.h>

#include <algorithm>
#include <string>

#include "ui/toolkit/window/accessibility_bridge.h"
#include "ui/toolkit/accessibility/atk/atk_window.h"

namespace larkspur::ui::atk {
namespace {

// ---- instance and class records ---------------------------------------------------

struct NodeState {
    // The back pointer to the owning window. retire_object() sets it to null, and most methods
    // below test it first, because a client can still hold a reference to the object after that.
    AtkWindow* window = nullptr; // null once retired
    bool is_frame = false;
    // Set once by make_node_object() and kept after retirement, so get_role() needs no lookup in
    // the tree.
    AccessibleRole role = AccessibleRole::none;
    std::string name;        // what get_name handed out last
    std::string description; // what get_description handed out last
    std::string text;        // the text last signalled
};

// The instance record GObject allocates. `parent` has to stay the first member so that an
// AtkObject pointer and an LkObject pointer are the same address, which state_of() relies on.
// GObject hands out raw zeroed memory and runs no C++ constructors, so the strings live in a
// separately allocated NodeState.
struct LkObject {
    AtkObject parent;
    NodeState* state;
};
struct LkObjectClass {
    AtkObjectClass parent;
};

// The AtkObject class, stored by object_class_init() so that finalize() can chain up to it.
AtkObjectClass* base_class = nullptr;

// Works for the interface pointers too (AtkText, AtkComponent and so on), since a GObject
// interface pointer is the instance pointer under another type. The object must be of
// object_type() or derived from it; the application root has no NodeState.
NodeState* state_of(gpointer object) {
    return reinterpret_cast<LkObject*>(object)->state;
}

// Looks the node up in the window's tree on each call instead of keeping a copy. Null for a frame,
// for a retired object and for a node the window no longer finds, so callers must test it. The
// callers that change something use the result only before AtkWindow::update(), which may refresh
// the tree.
const AccessibleNodeInfo* info(gpointer object) {
    NodeState* s = state_of(object);
    if (!s->window || s->is_frame) return nullptr;
    return s->window->info_of(ATK_OBJECT(object));
}

// ---- AtkObject ----------------------------------------------------------------------

void instance_init(GTypeInstance* instance, gpointer) {
    // GType runs this for instances of the derived text and entry types as well, and those
    // register no initialiser of their own, so each object gets exactly one NodeState.
    reinterpret_cast<LkObject*>(instance)->state = new NodeState;
}

// Runs when the last reference goes, which may be long after retire_object() if a client held on.
// The state is deleted before chaining up because the base finalizer ends the life of the object.
void finalize(GObject* object) {
    delete state_of(object);
    reinterpret_cast<LkObject*>(object)->state = nullptr;
    G_OBJECT_CLASS(base_class)->finalize(object);
}

// ATK expects a string it does not free, so the answer is stored in the NodeState and the pointer
// holds until the next get_name() on the same object. A retired node repeats the last name it
// gave; a retired frame gives an empty one.
const gchar* get_name(AtkObject* object) {
    NodeState* s = state_of(object);
    if (s->is_frame) {
        s->name = s->window ? s->window->title() : std::string();
    } else if (const auto* n = info(object)) {
        s->name = n->label;
    }
    return s->name.c_str();
}

const gchar* get_description(AtkObject* object) {
    NodeState* s = state_of(object);
    if (const auto* n = info(object)) s->description = n->description;
    return s->description.c_str();
}

// The parent is returned without a new reference, unlike the child from ref_child(). The hierarchy
// has three levels: application root, frame, node.
AtkObject* get_parent(AtkObject* object) {
    NodeState* s = state_of(object);
    if (!s->window) return nullptr;
    return s->is_frame ? atk_get_root() : s->window->frame();
}

gint get_n_children(AtkObject* object) {
    NodeState* s = state_of(object);
    return s->window && s->is_frame ? gint(s->window->child_count()) : 0;
}

// The caller receives its own reference and must drop it. An index past the end relies on
// AtkWindow::child() answering null.
AtkObject* ref_child(AtkObject* object, gint i) {
    NodeState* s = state_of(object);
    if (!s->window || !s->is_frame || i < 0) return nullptr;
    AtkObject* child = s->window->child(std::size_t(i));
    return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

// Counts a frame by its place in application_windows(), the same list app_ref_child() indexes, so
// the two directions of the walk agree. The answer is -1 for a retired object or an unlisted
// window.
gint get_index_in_parent(AtkObject* object) {
    NodeState* s = state_of(object);
    if (!s->window) return -1;
    if (s->is_frame) {
        auto& ws = application_windows();
        auto at = std::find(ws.begin(), ws.end(), s->window);
        return at == ws.end() ? -1 : gint(at - ws.begin());
    }
    return s->window->index_of(object);
}

AtkRole get_role(AtkObject* object) {
    NodeState* s = state_of(object);
    if (s->is_frame) return ATK_ROLE_FRAME;
    switch (s->role) {
    case AccessibleRole::text: return ATK_ROLE_LABEL;
    case AccessibleRole::text_input: return ATK_ROLE_ENTRY;
    case AccessibleRole::button: return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::none: break;
    }
    return ATK_ROLE_UNKNOWN;
}

// Returns a new set that the caller owns. A defunct object carries DEFUNCT and no other state.
AtkStateSet* ref_state_set(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    NodeState* s = state_of(object);
    if (!s->window) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    bool shown = s->window->visible();
    if (s->is_frame) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
        atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
        if (shown) atk_state_set_add_state(set, ATK_STATE_VISIBLE);
        if (shown) atk_state_set_add_state(set, ATK_STATE_SHOWING);
        if (s->window->active()) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
        return set;
    }
    const AccessibleNodeInfo* n = info(object);
    // The window can still be alive while the item is already gone and the object not yet retired;
    // such a node must answer as defunct too.
    if (!n) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    if (shown) atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (shown) atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (n->enabled) atk_state_set_add_state(set, ATK_STATE_ENABLED);
    if (n->enabled) atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    if (n->focusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (n->focused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    if (n->role == AccessibleRole::text_input) {
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
        atk_state_set_add_state(set, n->read_only ? ATK_STATE_READ_ONLY : ATK_STATE_EDITABLE);
    } else {
        atk_state_set_add_state(set, ATK_STATE_READ_ONLY);
    }
    return set;
}

// Registered for the base type only. The text and entry types give no class_init and inherit these
// slots by GType's copy of the parent class. Running it again for a derived type would make
// base_class point at a class whose finalize slot is the one above, and finalize() would then call
// itself without end.
void object_class_init(gpointer klass, gpointer) {
    base_class = static_cast<AtkObjectClass*>(g_type_class_peek_parent(klass));
    auto* k = static_cast<AtkObjectClass*>(klass);
    G_OBJECT_CLASS(klass)->finalize = finalize;
    k->get_name = get_name;
    k->get_description = get_description;
    k->get_parent = get_parent;
    k->get_n_children = get_n_children;
    k->ref_child = ref_child;
    k->get_index_in_parent = get_index_in_parent;
    k->get_role = get_role;
    k->ref_state_set = ref_state_set;
}

// ---- AtkComponent ---------------------------------------------------------------------

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    // Stays all zero when the object is defunct, so the out parameters are written in that case
    // too.
    AtkRectangle r{0, 0, 0, 0};
    NodeState* s = state_of(component);
    if (s->window && s->is_frame) {
        r = s->window->frame_extents(coords);
    } else if (const auto* n = info(component)) {
        // A node's parent is its frame, so parent coordinates are window ones.
        r = s->window->extents(n->window_rect, coords == ATK_XY_PARENT ? ATK_XY_WINDOW : coords);
    }
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (width) *width = r.width;
    if (height) *height = r.height;
}

// Also serves as the entry's action through do_action(). The item is passed to the tree before
// update() runs, and `n` is not read afterwards.
gboolean grab_focus(AtkComponent* component) {
    const auto* n = info(component);
    if (!n) return FALSE;
    AtkWindow* window = state_of(component)->window;
    if (!window->tree().focus(n->item)) return FALSE;
    // The client hears of it at once, not after the next settle pass.
    window->update();
    return TRUE;
}

void component_init(gpointer iface, gpointer) {
    auto* i = static_cast<AtkComponentIface*>(iface);
    i->get_extents = get_extents;
    i->grab_focus = grab_focus;
}

// ---- AtkText --------------------------------------------------------------------------

std::string text_of(gpointer object) {
    const auto* n = info(object);
    if (!n) return {};
    return n->role == AccessibleRole::text_input ? n->value : n->label;
}

// Offsets count characters while the strings are UTF-8, so both ends are converted to bytes. A
// negative end means the end of the text, and an end before the start gives an empty string. For
// "héllo" with start 1 and end 3 the byte offsets are 1 and 4, which yields the three bytes of
// "él". The caller frees the result with g_free().
gchar* get_text(AtkText* text, gint start, gint end) {
    std::string t = text_of(text);
    std::size_t count = utf8_char_count(t);
    std::size_t from = std::size_t(std::clamp<gint>(start, 0, gint(count)));
    std::size_t to = end < 0 ? count : std::size_t(std::clamp<gint>(end, gint(from), gint(count)));
    std::size_t b0 = utf8_byte_offset(t, from), b1 = utf8_byte_offset(t, to);
    return g_strndup(t.data() + b0, b1 - b0);
}

gint get_character_count(AtkText* text) {
    return gint(utf8_char_count(text_of(text)));
}

gunichar get_character_at_offset(AtkText* text, gint offset) {
    std::string t = text_of(text);
    // An offset equal to the count is already outside the text, so a caret standing at the very
    // end gets 0.
    if (offset < 0 || std::size_t(offset) >= utf8_char_count(t)) return 0;
    return g_utf8_get_char(t.c_str() + utf8_byte_offset(t, std::size_t(offset)));
}

gint get_caret_offset(AtkText* text) {
    const auto* n = info(text);
    if (!n || n->role != AccessibleRole::text_input) return 0;
    // The caret is a signed byte offset. It is raised to at least 0 before the cast, as a negative
    // value would turn into a huge size_t.
    return gint(utf8_char_offset(n->value, std::size_t(std::max(0, n->caret))));
}

gchar* get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                            gint* end) {
    // Texts here are single lines: a line or a paragraph is the whole text;
    // finer granularities get the character at the offset.
    std::string t = text_of(text);
    gint count = gint(utf8_char_count(t));
    gint from = 0, to = count;
    // The test for a non-empty text keeps std::clamp from being called with an upper bound of -1
    // below its lower bound, which is undefined. With "abc" and offset 3 the range becomes 2 to 3,
    // so the end position gives "c".
    if (granularity == ATK_TEXT_GRANULARITY_CHAR && count > 0) {
        from = std::clamp(offset, 0, count - 1);
        to = from + 1;
    }
    if (start) *start = from;
    if (end) *end = to;
    return get_text(text, from, to);
}

// A text input's selection, in characters; none when it is empty.
bool selection_of(gpointer object, gint* start, gint* end) {
    const auto* n = info(object);
    if (!n || n->role != AccessibleRole::text_input || n->caret == n->anchor) return false;
    // The caret may stand before or after the anchor, and clients expect start before end, hence
    // min and max. In "héllo" a caret at byte 4 and an anchor at byte 1 give characters 1 to 3.
    auto a = gint(utf8_char_offset(n->value, std::size_t(std::max(0, std::min(n->caret, n->anchor)))));
    auto b = gint(utf8_char_offset(n->value, std::size_t(std::max(0, std::max(n->caret, n->anchor)))));
    if (start) *start = a;
    if (end) *end = b;
    return true;
}

gint get_n_selections(AtkText* text) {
    return selection_of(text, nullptr, nullptr) ? 1 : 0;
}

gchar* get_selection(AtkText* text, gint index, gint* start, gint* end) {
    // Local copies, because get_text() needs both ends even when the caller passed null for them.
    gint a = 0, b = 0;
    if (index != 0 || !selection_of(text, &a, &b)) {
        if (start) *start = 0;
        if (end) *end = 0;
        return nullptr;
    }
    if (start) *start = a;
    if (end) *end = b;
    return get_text(text, a, b);
}

// Selects the characters from start to end (the caret at end) through the
// item's set-selection action.
gboolean select_chars(AtkText* text, gint start, gint end) {
    const auto* n = info(text);
    if (!n || n->role != AccessibleRole::text_input) return FALSE;
    std::size_t count = utf8_char_count(n->value);
    // A negative offset stands for the end of the text: with 5 characters, start 2 and end -1
    // select 2 to 5. The ends are not sorted, so start 4 and end 1 leave the anchor at 4 and the
    // caret at 1.
    auto clamp = [&](gint v) {
        return std::size_t(std::clamp<gint>(v < 0 ? gint(count) : v, 0, gint(count)));
    };
    std::size_t b0 = utf8_byte_offset(n->value, clamp(start)), b1 = utf8_byte_offset(n->value, clamp(end));
    AtkWindow* window = state_of(text)->window;
    if (!window->tree().set_selection(n->item, b0, b1)) return FALSE;
    window->update();
    return TRUE;
}

// An empty selection is how the caret is moved; an offset of -1 puts it at the end of the text.
gboolean set_caret_offset(AtkText* text, gint offset) {
    return select_chars(text, offset, offset);
}
gboolean set_selection(AtkText* text, gint index, gint start, gint end) {
    return index == 0 && select_chars(text, start, end);
}
// An input has at most one selection, so adding one replaces the current one.
gboolean add_selection(AtkText* text, gint start, gint end) {
    return select_chars(text, start, end);
}
// Collapses the selection onto the caret and leaves the text as it is.
gboolean remove_selection(AtkText* text, gint index) {
    if (index != 0) return FALSE;
    gint caret = get_caret_offset(text);
    return select_chars(text, caret, caret);
}

void text_init(gpointer iface, gpointer) {
    auto* i = static_cast<AtkTextIface*>(iface);
    i->get_text = get_text;
    i->get_character_count = get_character_count;
    i->get_character_at_offset = get_character_at_offset;
    i->get_caret_offset = get_caret_offset;
    i->get_string_at_offset = get_string_at_offset;
    i->get_n_selections = get_n_selections;
    i->get_selection = get_selection;
    i->set_caret_offset = set_caret_offset;
    i->set_selection = set_selection;
    i->add_selection = add_selection;
    i->remove_selection = remove_selection;
}

// ---- AtkEditableText --------------------------------------------------------------------

bool set_whole_text(gpointer object, const std::string& value) {
    const auto* n = info(object);
    if (!n || n->read_only || !n->enabled) return false;
    AtkWindow* window = state_of(object)->window;
    if (!window->tree().set_value(n->item, value)) return false;
    window->update();
    return true;
}

void set_text_contents(AtkEditableText* text, const gchar* value) {
    set_whole_text(text, value ? value : "");
}

// `length` counts bytes, and a negative one means that `value` ends at its NUL, whereas `position`
// counts characters. Inserting the two-byte "é" at position 1 of "ab" gives "aéb" and moves the
// position to 2. The position advances only when the item accepted the new text.
void insert_text(AtkEditableText* text, const gchar* value, gint length, gint* position) {
    const auto* n = info(text);
    if (!n || !value || !position) return;
    std::string t = n->value;
    std::string piece = length < 0 ? std::string(value) : std::string(value, std::size_t(length));
    std::size_t at = utf8_byte_offset(t, std::size_t(std::max(0, *position)));
    t.insert(at, piece);
    if (set_whole_text(text, t)) *position += gint(utf8_char_count(piece));
}

// Takes its range as get_text() does, with a negative end meaning the end of the text. Deleting
// characters 1 to 2 of "aéb" erases bytes 1 to 3 and leaves "ab".
void delete_text(AtkEditableText* text, gint start, gint end) {
    const auto* n = info(text);
    if (!n) return;
    std::string t = n->value;
    std::size_t count = utf8_char_count(t);
    std::size_t from = std::size_t(std::clamp<gint>(start, 0, gint(count)));
    std::size_t to = end < 0 ? count : std::size_t(std::clamp<gint>(end, gint(from), gint(count)));
    std::size_t b0 = utf8_byte_offset(t, from), b1 = utf8_byte_offset(t, to);
    t.erase(b0, b1 - b0);
    set_whole_text(text, t);
}

void editable_init(gpointer iface, gpointer) {
    auto* i = static_cast<AtkEditableTextIface*>(iface);
    i->set_text_contents = set_text_contents;
    i->insert_text = insert_text;
    i->delete_text = delete_text;
}

// ---- AtkAction: a text input's one action gives it the keyboard focus ----------------

gint get_n_actions(AtkAction*) {
    return 1;
}
const gchar* action_name(AtkAction*, gint i) {
    return i == 0 ? "activate" : nullptr;
}
const gchar* action_description(AtkAction*, gint i) {
    return i == 0 ? "Moves the keyboard focus to the field" : nullptr;
}
gboolean do_action(AtkAction* action, gint i) {
    // The cast holds because the entry type inherits the component interface from object_type().
    return i == 0 && grab_focus(ATK_COMPONENT(action));
}

void action_init(gpointer iface, gpointer) {
    auto* i = static_cast<AtkActionIface*>(iface);
    i->get_n_actions = get_n_actions;
    i->get_name = action_name;
    i->get_localized_name = action_name;
    i->get_description = action_description;
    i->do_action = do_action;
}

// ---- types ------------------------------------------------------------------------------

GType object_type() {
    // The function-local static registers the type once, on first use; GType refuses a second
    // registration under the same name. The interface is added in the same step, before an
    // instance can exist.
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(LkObjectClass);
        info.class_init = object_class_init;
        info.instance_size = sizeof(LkObject);
        info.instance_init = instance_init;
        GType t = g_type_register_static(ATK_TYPE_OBJECT, "LarkspurAccessible", &info, GTypeFlags(0));
        static const GInterfaceInfo component{component_init, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        return t;
    }();
    return type;
}

// Calling object_type() for the parent registers the base first, whichever of these functions is
// called first.
GType text_type() {
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(LkObjectClass);
        info.instance_size = sizeof(LkObject);
        GType t = g_type_register_static(object_type(), "LarkspurAccessibleText", &info, GTypeFlags(0));
        static const GInterfaceInfo text{text_init, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_TEXT, &text);
        return t;
    }();
    return type;
}

// Builds on the text type, so an entry has the component and text interfaces as well as the two
// added here.
GType entry_type() {
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(LkObjectClass);
        info.instance_size = sizeof(LkObject);
        GType t = g_type_register_static(text_type(), "LarkspurAccessibleEntry", &info, GTypeFlags(0));
        static const GInterfaceInfo editable{editable_init, nullptr, nullptr};
        static const GInterfaceInfo action{action_init, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_EDITABLE_TEXT, &editable);
        g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
        return t;
    }();
    return type;
}

// ---- the application root ---------------------------------------------------------------

struct LkApplication {
    AtkObject parent;
};
struct LkApplicationClass {
    AtkObjectClass parent;
};

// The pointer leads into the shared name string, so setting a new application name can invalidate
// it.
const gchar* app_get_name(AtkObject*) {
    return accessible_application_name().c_str();
}
gint app_get_n_children(AtkObject*) {
    return gint(application_windows().size());
}
AtkObject* app_ref_child(AtkObject*, gint i) {
    auto& ws = application_windows();
    if (i < 0 || std::size_t(i) >= ws.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(ws[std::size_t(i)]->frame()));
}
AtkRole app_get_role(AtkObject*) {
    return ATK_ROLE_APPLICATION;
}
AtkObject* app_get_parent(AtkObject*) {
    return nullptr;
}

void application_class_init(gpointer klass, gpointer) {
    auto* k = static_cast<AtkObjectClass*>(klass);
    k->get_name = app_get_name;
    k->get_n_children = app_get_n_children;
    k->ref_child = app_ref_child;
    k->get_role = app_get_role;
    k->get_parent = app_get_parent;
}

GType application_type() {
    static GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(LkApplicationClass);
        info.class_init = application_class_init;
        info.instance_size = sizeof(LkApplication);
        return g_type_register_static(ATK_TYPE_OBJECT, "LarkspurAccessibleApplication", &info, GTypeFlags(0));
    }();
    return type;
}

} // namespace

// The order of this list is the order of the frames under the application root, so adding or
// removing a window shifts the index of those after it.
std::vector<AtkWindow*>& application_windows() {
    // Never destroyed: a UI thread may still drop its windows while the
    // program's exit runs the static destructors.
    static auto* windows = new std::vector<AtkWindow*>;
    return *windows;
}

AtkObject* make_application_object() {
    return ATK_OBJECT(g_object_new(application_type(), nullptr));
}

AtkObject* make_frame_object(AtkWindow& window) {
    AtkObject* o = ATK_OBJECT(g_object_new(object_type(), nullptr));
    NodeState* s = state_of(o);
    s->window = &window;
    s->is_frame = true;
    return o;
}

// The GObject type is fixed at creation and follows the role: an input gets the editable type,
// other roles the plain text type. The caller holds the one reference and gives it up through
// retire_object().
AtkObject* make_node_object(AtkWindow& window, AccessibleRole role) {
    GType t = role == AccessibleRole::text_input ? entry_type() : text_type();
    AtkObject* o = ATK_OBJECT(g_object_new(t, nullptr));
    NodeState* s = state_of(o);
    s->window = &window;
    s->role = role;
    return o;
}

// The reference points into the object's NodeState and ends with the object.
std::string& node_text(AtkObject* node) {
    return state_of(node)->text;
}

// The window is cleared before the signal, so a client that queries the object from its handler
// already finds it defunct. The signal goes out once at most, but the reference is dropped on each
// call, so the caller must own one and must not use the object afterwards.
void retire_object(AtkObject* object) {
    NodeState* s = state_of(object);
    if (s->window) {
        s->window = nullptr;
        atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    }
    g_object_unref(object);
}

} // namespace larkspur::ui::atk
