// The UI Automation providers of one window: the fragment root (the window,
// hosted by its HWND's own provider) and one fragment per accessible item,
// in the order of the toolkit's AccessibleTree, with the Value pattern for
// text inputs. The automation core may call from any thread (the providers
// do not ask for COM threading); every answer is worked out
// on the UI thread (directly when the call comes from there, else through
// the UI loop, waiting a bounded time), so the tree is only touched there.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ui/toolkit/accessibility/accessible_tree.h"
#include "ui/toolkit/accessibility/uia/uia_api.h"
#include "ui/toolkit/core/event_loop.h"

namespace larkspur::ui {
class WindowAdapter;
}

namespace larkspur::ui::uia {

class RootProvider;
class NodeProvider;

// Shared by the bridge and every provider; everything but the thread id and
// the loop handle is read on the UI thread only.
struct UiaState {
    HWND hwnd = nullptr;
    std::thread::id ui_thread;
    EventLoopProxy loop;
    WindowAdapter* adapter = nullptr;
    AccessibleTree* tree = nullptr;
    bool alive = true;
    RootProvider* root = nullptr;     // owned (one reference)
    std::vector<NodeProvider*> nodes; // parallel to tree->nodes(), one reference each
    int next_id = 1;                  // runtime ids of nodes
    std::function<void()> refresh;    // brings nodes up to date after a client's request
    std::string title;                // the window's title
};
using StatePtr = std::shared_ptr<UiaState>;

// Runs `f` on the UI thread and answers its result; element_not_available
// when the window is gone, timed_out when the UI thread did not get to it.
HRESULT on_ui(const StatePtr& state, const std::function<HRESULT()>& f);

class RootProvider final : public IRawElementProviderSimple,
                           public IRawElementProviderFragment,
                           public IRawElementProviderFragmentRoot {
public:
    explicit RootProvider(StatePtr state) : state_(std::move(state)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID id, IUnknown** out) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override;
    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override;
    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;

private:
    StatePtr state_;
    std::atomic<ULONG> refs_{1};
};

class NodeProvider final : public IRawElementProviderSimple,
                           public IRawElementProviderFragment,
                           public IValueProvider {
public:
    NodeProvider(StatePtr state, const ItemWeak& item, AccessibleRole role, int id)
        : state_(std::move(state)), item_(item), role_(role), id_(id) {}

    // UI thread: the node's item is gone.
    void retire() { retired_ = true; }
    const ItemWeak& item() const { return item_; }
    // UI thread: the node's place in the tree, or null once retired or gone.
    const AccessibleNodeInfo* info() const;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID id, IUnknown** out) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override;
    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override;
    // IValueProvider (text inputs)
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override;
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override;

private:
    StatePtr state_;
    ItemWeak item_; // touched on the UI thread only
    AccessibleRole role_;
    int id_;
    bool retired_ = false;
    std::atomic<ULONG> refs_{1};
};

// Screen pixels of a rectangle in logical window pixels.
UiaRect screen_rect(const UiaState& state, const paint::RectF& window_rect);
// A text as a BSTR.
BSTR make_bstr(std::string_view utf8);

} // namespace larkspur::ui::uia
