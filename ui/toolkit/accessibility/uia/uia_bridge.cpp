// UI Automation for a Win32 window. The bridge subclasses the window and
// waits: the first WM_GETOBJECT for the automation root makes the providers,
// and from then on the tree is refreshed after every settle pass and its
// changes are raised as automation events (focus, names, values, structure).
#include "ui/toolkit/accessibility/uia/uia_api.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>

#include "ui/toolkit/window/accessibility_bridge.h"
#include "ui/toolkit/accessibility/uia/uia_bridge.h"
#include "ui/toolkit/accessibility/uia/uia_providers.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {
namespace {

using uia::NodeProvider;
using uia::RootProvider;

constexpr UINT_PTR subclass_id = 0x4C6B4131; // this bridge's mark among the window's subclasses

// Owns the window's UI Automation state, which exists only between start() and detach().
// state_->nodes runs parallel to the tree's nodes, and each entry holds one reference that is
// released on removal or in detach().
class Win32Bridge final : public AccessibilityBridge {
public:
    explicit Win32Bridge(WindowAdapter& adapter) : adapter_(&adapter) {
        NativeWindowHandle h = adapter.native_handle();
        // Without a Win32 window hwnd_ stays null, so start() does nothing and the bridge remains
        // inactive.
        if (h.kind != NativeWindowHandle::Kind::win32 || !h.window) return;
        hwnd_ = reinterpret_cast<HWND>(h.window);
        SetWindowSubclass(hwnd_, &Win32Bridge::proc, subclass_id, reinterpret_cast<DWORD_PTR>(this));
    }
    ~Win32Bridge() override { detach(); }
    bool active() const override { return state_ != nullptr; }

    // Makes the providers if needed. The caller gets its own reference and must release it; null
    // means there is no window to serve.
    IRawElementProviderFragmentRoot* root() {
        start();
        if (!state_) return nullptr;
        state_->root->AddRef();
        return state_->root;
    }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
        auto* me = reinterpret_cast<Win32Bridge*>(self);
        // The object id is a 32-bit value, so lp is narrowed first: 0xFFFFFFE7 without sign
        // extension still compares equal to -25.
        if (msg == WM_GETOBJECT && LONG(lp) == uia::root_object_id) {
            const uia::CoreApi& api = uia::core_api();
            if (api.usable()) {
                me->start();
                if (me->state_)
                    return api.return_raw_element_provider(
                        hwnd, wp, lp, static_cast<IRawElementProviderSimple*>(me->state_->root));
            }
        }
        // The window handle is about to end, so everything tied to it goes now; the message still
        // travels on down the chain.
        if (msg == WM_NCDESTROY) me->detach();
        return DefSubclassProc(hwnd, msg, wp, lp);
    }

    // Repeated calls return at once. state_ must be filled before update() runs, because update()
    // uses its node list and hands state_ to each new provider.
    void start() {
        if (state_ || !hwnd_) return;
        tree_ = std::make_unique<AccessibleTree>(adapter_->window());
        state_ = std::make_shared<uia::UiaState>();
        state_->hwnd = hwnd_;
        state_->ui_thread = std::this_thread::get_id();
        state_->loop = adapter_->loop().proxy();
        state_->adapter = adapter_;
        state_->tree = tree_.get();
        state_->root = new RootProvider(state_);
        // Captures this bridge, so detach() has to clear it before the bridge goes.
        state_->refresh = [this] { update(); };
        state_->title = window_title();
        idle_hook_ = adapter_->loop().add_idle_hook([this] { update(); });
        update();
    }

    // May run twice, at WM_NCDESTROY and again from the destructor; the second run finds hwnd_ and
    // state_ empty and does nothing.
    void detach() {
        if (hwnd_) RemoveWindowSubclass(hwnd_, &Win32Bridge::proc, subclass_id);
        if (state_) {
            adapter_->loop().remove_idle_hook(idle_hook_);
            const uia::CoreApi& api = uia::core_api();
            // Clients holding our providers get "not available" from now on.
            state_->alive = false;
            state_->refresh = nullptr;
            // Disconnecting comes while our references are still held, so each provider is alive
            // during its call.
            if (api.disconnect_provider) {
                for (NodeProvider* n : state_->nodes) api.disconnect_provider(n);
                api.disconnect_provider(state_->root);
            }
            // A null provider with zero parameters tells UI Automation to drop what it keeps for
            // this window.
            if (hwnd_ && api.return_raw_element_provider)
                api.return_raw_element_provider(hwnd_, 0, 0, nullptr);
            for (NodeProvider* n : state_->nodes) {
                n->retire();
                n->Release();
            }
            state_->nodes.clear();
            state_->root->Release();
            // The state can outlive this reset if others share it, so its pointers to the root and
            // the tree are cleared before tree_ is destroyed.
            state_->root = nullptr;
            state_->tree = nullptr;
            state_.reset();
        }
        tree_.reset();
        hwnd_ = nullptr;
    }

    void title_changed() override {
        if (!state_) return;
        // The stored title is renewed even when nobody listens, so a later query or comparison
        // does not work from an old one.
        std::string before = std::exchange(state_->title, window_title());
        const uia::CoreApi& api = uia::core_api();
        if (before == state_->title || !api.raise_property_changed_event || !listening()) return;
        VARIANT old_value, new_value;
        VariantInit(&old_value);
        VariantInit(&new_value);
        new_value.vt = VT_BSTR;
        new_value.bstrVal = uia::make_bstr(state_->title);
        api.raise_property_changed_event(static_cast<IRawElementProviderSimple*>(state_->root),
                                         UIA_NamePropertyId, old_value, new_value);
        // Frees the string made above; old_value stays empty and needs no clearing.
        VariantClear(&new_value);
    }

    // When the system function is missing, clients are assumed to listen, so events are raised
    // rather than lost.
    bool listening() const {
        const uia::CoreApi& api = uia::core_api();
        return !api.clients_are_listening || api.clients_are_listening();
    }

    // Brings the providers in line with the tree, then raises events. It also serves as
    // state_->refresh, so it can run outside the idle pass.
    void update() {
        AccessibleTreeChanges changes;
        if (!state_ || !tree_->refresh(changes)) return;
        const auto& infos = tree_->nodes();
        std::vector<NodeProvider*> before = state_->nodes;
        // Backwards, so earlier places stay valid: for removed_at {0, 2} in A B C, C goes before A
        // and B remains.
        for (std::size_t k = changes.removed_at.size(); k-- > 0;) {
            NodeProvider* n = before[changes.removed_at[k]];
            before.erase(before.begin() + std::ptrdiff_t(changes.removed_at[k]));
            n->retire();
            if (uia::core_api().disconnect_provider) uia::core_api().disconnect_provider(n);
            // Released last, because this may be the final reference and the calls above still
            // need the object.
            n->Release();
        }
        std::vector<NodeProvider*> next;
        std::size_t kept = 0, added = 0;
        for (std::size_t i = 0; i < infos.size(); ++i) {
            // changes.added must ascend for this merge. With B kept and added {0, 2}, the result
            // is new, B, new.
            if (added < changes.added.size() && changes.added[added] == i) {
                ++added;
                // The counter only moves forward, so a new provider does not take over the id of
                // one removed earlier. Its first reference belongs to the node list.
                next.push_back(new NodeProvider(state_, infos[i].item, infos[i].role, state_->next_id++));
            } else {
                next.push_back(before[kept++]);
            }
        }
        state_->nodes = std::move(next);
        // Only the events are skipped without listeners; the provider list above must follow the
        // tree in any case.
        if (!listening()) return;
        const uia::CoreApi& api = uia::core_api();
        auto simple = [](auto* p) { return static_cast<IRawElementProviderSimple*>(p); };
        // One event on the root covers all additions and removals of the pass, leaving clients to
        // read the children again.
        if ((!changes.added.empty() || !changes.removed.empty()) && api.raise_structure_changed_event)
            api.raise_structure_changed_event(simple(state_->root), uia::children_invalidated, nullptr, 0);
        if (api.raise_property_changed_event) {
            // The old value is sent empty, since only the new text is at hand here.
            auto raise_text = [&](std::size_t i, PROPERTYID id, std::string_view now) {
                VARIANT old_value, new_value;
                VariantInit(&old_value);
                VariantInit(&new_value);
                new_value.vt = VT_BSTR;
                new_value.bstrVal = uia::make_bstr(now);
                api.raise_property_changed_event(simple(state_->nodes[i]), id, old_value, new_value);
                VariantClear(&new_value);
            };
            for (std::size_t i : changes.relabelled) raise_text(i, UIA_NamePropertyId, infos[i].label);
            for (std::size_t i : changes.revalued) raise_text(i, UIA_ValueValuePropertyId, infos[i].value);
        }
        // The place refers to the new list, so this must follow the swap above. Focus leaving with
        // no new holder raises nothing.
        if (changes.focus && api.raise_automation_event)
            api.raise_automation_event(simple(state_->nodes[*changes.focus]), uia::focus_changed_event);
    }

    WindowAdapter* adapter_;
    HWND hwnd_ = nullptr;
    std::unique_ptr<AccessibleTree> tree_;
    uia::StatePtr state_;
    int idle_hook_ = 0;
};

} // namespace

std::unique_ptr<AccessibilityBridge> attach_accessibility_bridge(WindowAdapter& adapter) {
    return std::make_unique<Win32Bridge>(adapter);
}

// Null when the window has no bridge of this kind. Otherwise this starts the providers even before
// a client asks, and the reference passes to the caller.
IRawElementProviderFragmentRoot* uia::root_provider(WindowAdapter& adapter) {
    auto* bridge = dynamic_cast<Win32Bridge*>(accessibility_bridge_of(adapter));
    return bridge ? bridge->root() : nullptr;
}

} // namespace larkspur::ui
