#include "ui/toolkit/accessibility/uia/uia_providers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>

#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui::uia {
namespace {

// How long a client on another thread waits for the UI thread.
constexpr auto ui_wait = std::chrono::milliseconds(2000);

void set_bool(VARIANT* v, bool b) {
    v->vt = VT_BOOL;
    v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}
void set_int(VARIANT* v, long i) {
    v->vt = VT_I4;
    v->lVal = i;
}
void set_text(VARIANT* v, std::string_view text) {
    v->vt = VT_BSTR;
    v->bstrVal = make_bstr(text);
}

SAFEARRAY* runtime_id(int id) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!array) return nullptr;
    LONG at = 0;
    int parts[2] = {append_runtime_id, id};
    for (int part : parts) {
        SafeArrayPutElement(array, &at, &part);
        ++at;
    }
    return array;
}

template <class T> HRESULT hand_out(T* provider, IRawElementProviderFragment** out) {
    *out = nullptr;
    if (!provider) return S_OK;
    provider->AddRef();
    *out = static_cast<IRawElementProviderFragment*>(provider);
    return S_OK;
}

long control_type(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::text: return text_control_type;
    case AccessibleRole::text_input: return edit_control_type;
    case AccessibleRole::button: return button_control_type;
    case AccessibleRole::none: break;
    }
    return text_control_type;
}

} // namespace

HRESULT on_ui(const StatePtr& state, const std::function<HRESULT()>& f) {
    if (std::this_thread::get_id() == state->ui_thread) return state->alive ? f() : element_not_available;
    struct Box {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool abandoned = false;
        HRESULT result = timed_out;
    };
    auto box = std::make_shared<Box>();
    // `f` refers to the caller's frame: it runs under the box's lock, and the
    // caller abandons the box under that lock before its frame goes.
    const std::function<HRESULT()>* fn = &f;
    bool posted = state->loop.post([box, state, fn] {
        std::lock_guard<std::mutex> lock(box->m);
        if (box->abandoned) return;
        box->result = state->alive ? (*fn)() : element_not_available;
        box->done = true;
        box->cv.notify_all();
    });
    if (!posted) return element_not_available;
    std::unique_lock<std::mutex> lock(box->m);
    box->cv.wait_for(lock, ui_wait, [&] { return box->done; });
    box->abandoned = true;
    return box->result;
}

UiaRect screen_rect(const UiaState& state, const paint::RectF& r) {
    float scale = state.adapter->scale_factor();
    paint::PointF origin;
    if (auto* native = native::native_window_of(*state.adapter)) origin = native->screen_origin();
    return {double(origin.x + r.x * scale), double(origin.y + r.y * scale), double(r.width * scale),
            double(r.height * scale)};
}

BSTR make_bstr(std::string_view utf8) {
    std::u16string wide = utf8_to_utf16(utf8);
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), UINT(wide.size()));
}

// ---- root ---------------------------------------------------------------------------

HRESULT RootProvider::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IRawElementProviderSimple))
        *out = static_cast<IRawElementProviderSimple*>(this);
    else if (riid == __uuidof(IRawElementProviderFragment))
        *out = static_cast<IRawElementProviderFragment*>(this);
    else if (riid == __uuidof(IRawElementProviderFragmentRoot))
        *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG RootProvider::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT RootProvider::get_ProviderOptions(ProviderOptions* out) {
    if (!out) return E_POINTER;
    // Not COM threading: the automation core may then call from its own
    // threads, which on_ui() brings to the UI thread. With COM threading a
    // navigation deadlocks under Wine (its provider thread calls back into
    // the UI thread's apartment while that thread waits for it).
    *out = ProviderOptions(ProviderOptions_ServerSideProvider);
    return S_OK;
}

HRESULT RootProvider::GetPatternProvider(PATTERNID, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

HRESULT RootProvider::GetPropertyValue(PROPERTYID id, VARIANT* out) {
    if (!out) return E_POINTER;
    out->vt = VT_EMPTY;
    return on_ui(state_, [&]() -> HRESULT {
        switch (id) {
        case UIA_ControlTypePropertyId: set_int(out, window_control_type); break;
        case UIA_NamePropertyId: set_text(out, state_->title); break;
        case UIA_IsEnabledPropertyId: set_bool(out, true); break;
        case UIA_FrameworkIdPropertyId: set_text(out, "larkspur-ui"); break;
        default: break;
        }
        return S_OK;
    });
}

HRESULT RootProvider::get_HostRawElementProvider(IRawElementProviderSimple** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const CoreApi& api = core_api();
    if (!api.host_provider_from_hwnd) return S_OK;
    return api.host_provider_from_hwnd(state_->hwnd, out);
}

HRESULT RootProvider::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return on_ui(state_, [&]() -> HRESULT {
        auto& nodes = state_->nodes;
        if (nodes.empty()) return S_OK;
        if (direction == NavigateDirection_FirstChild) return hand_out(nodes.front(), out);
        if (direction == NavigateDirection_LastChild) return hand_out(nodes.back(), out);
        return S_OK;
    });
}

HRESULT RootProvider::GetRuntimeId(SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr; // the window's own provider gives the root's identity
    return S_OK;
}

HRESULT RootProvider::get_BoundingRectangle(UiaRect* out) {
    if (!out) return E_POINTER;
    *out = {0, 0, 0, 0}; // the window's own provider gives the window's
    return S_OK;
}

HRESULT RootProvider::GetEmbeddedFragmentRoots(SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

HRESULT RootProvider::SetFocus() {
    return on_ui(state_, [&]() -> HRESULT {
        ::SetFocus(state_->hwnd);
        return S_OK;
    });
}

HRESULT RootProvider::get_FragmentRoot(IRawElementProviderFragmentRoot** out) {
    if (!out) return E_POINTER;
    AddRef();
    *out = this;
    return S_OK;
}

HRESULT RootProvider::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return on_ui(state_, [&]() -> HRESULT {
        const auto& infos = state_->tree->nodes();
        // Later items are drawn over earlier ones.
        for (std::size_t i = infos.size(); i-- > 0;) {
            UiaRect r = screen_rect(*state_, infos[i].window_rect);
            if (x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height &&
                i < state_->nodes.size())
                return hand_out(state_->nodes[i], out);
        }
        return hand_out(this, out);
    });
}

HRESULT RootProvider::GetFocus(IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return on_ui(state_, [&]() -> HRESULT {
        const auto& infos = state_->tree->nodes();
        for (std::size_t i = 0; i < infos.size() && i < state_->nodes.size(); ++i)
            if (infos[i].focused) return hand_out(state_->nodes[i], out);
        return S_OK;
    });
}

// ---- nodes ----------------------------------------------------------------------------

const AccessibleNodeInfo* NodeProvider::info() const {
    if (retired_ || !state_->alive) return nullptr;
    auto& nodes = state_->nodes;
    auto at = std::find(nodes.begin(), nodes.end(), this);
    if (at == nodes.end()) return nullptr;
    std::size_t i = std::size_t(at - nodes.begin());
    return i < state_->tree->nodes().size() ? &state_->tree->nodes()[i] : nullptr;
}

HRESULT NodeProvider::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IRawElementProviderSimple))
        *out = static_cast<IRawElementProviderSimple*>(this);
    else if (riid == __uuidof(IRawElementProviderFragment))
        *out = static_cast<IRawElementProviderFragment*>(this);
    else if (riid == __uuidof(IValueProvider) && role_ == AccessibleRole::text_input)
        *out = static_cast<IValueProvider*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG NodeProvider::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT NodeProvider::get_ProviderOptions(ProviderOptions* out) {
    if (!out) return E_POINTER;
    *out = ProviderOptions(ProviderOptions_ServerSideProvider);
    return S_OK;
}

HRESULT NodeProvider::GetPatternProvider(PATTERNID id, IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (id == value_pattern && role_ == AccessibleRole::text_input) {
        AddRef();
        *out = static_cast<IValueProvider*>(this);
    }
    return S_OK;
}

HRESULT NodeProvider::GetPropertyValue(PROPERTYID id, VARIANT* out) {
    if (!out) return E_POINTER;
    out->vt = VT_EMPTY;
    return on_ui(state_, [&]() -> HRESULT {
        const AccessibleNodeInfo* n = info();
        if (!n) return element_not_available;
        switch (id) {
        case UIA_ControlTypePropertyId: set_int(out, control_type(n->role)); break;
        case UIA_NamePropertyId: set_text(out, n->label); break;
        case UIA_HelpTextPropertyId:
            if (!n->description.empty()) set_text(out, n->description);
            break;
        case UIA_IsKeyboardFocusablePropertyId: set_bool(out, n->focusable); break;
        case UIA_HasKeyboardFocusPropertyId: set_bool(out, n->focused); break;
        case UIA_IsEnabledPropertyId: set_bool(out, n->enabled); break;
        case UIA_IsControlElementPropertyId:
        case UIA_IsContentElementPropertyId: set_bool(out, true); break;
        case UIA_IsValuePatternAvailablePropertyId:
            set_bool(out, n->role == AccessibleRole::text_input);
            break;
        case UIA_ValueValuePropertyId:
            if (n->role == AccessibleRole::text_input) set_text(out, n->value);
            break;
        case UIA_ValueIsReadOnlyPropertyId:
            if (n->role == AccessibleRole::text_input) set_bool(out, n->read_only);
            break;
        case UIA_FrameworkIdPropertyId: set_text(out, "larkspur-ui"); break;
        default: break;
        }
        return S_OK;
    });
}

HRESULT NodeProvider::get_HostRawElementProvider(IRawElementProviderSimple** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

HRESULT NodeProvider::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return on_ui(state_, [&]() -> HRESULT {
        if (!info()) return element_not_available;
        auto& nodes = state_->nodes;
        std::size_t i = std::size_t(std::find(nodes.begin(), nodes.end(), this) - nodes.begin());
        switch (direction) {
        case NavigateDirection_Parent: return hand_out(state_->root, out);
        case NavigateDirection_NextSibling: return i + 1 < nodes.size() ? hand_out(nodes[i + 1], out) : S_OK;
        case NavigateDirection_PreviousSibling: return i > 0 ? hand_out(nodes[i - 1], out) : S_OK;
        default: return S_OK; // no node holds another
        }
    });
}

HRESULT NodeProvider::GetRuntimeId(SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = runtime_id(id_);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT NodeProvider::get_BoundingRectangle(UiaRect* out) {
    if (!out) return E_POINTER;
    *out = {0, 0, 0, 0};
    return on_ui(state_, [&]() -> HRESULT {
        const AccessibleNodeInfo* n = info();
        if (!n) return element_not_available;
        *out = screen_rect(*state_, n->window_rect);
        return S_OK;
    });
}

HRESULT NodeProvider::GetEmbeddedFragmentRoots(SAFEARRAY** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

HRESULT NodeProvider::SetFocus() {
    return on_ui(state_, [&]() -> HRESULT {
        const AccessibleNodeInfo* n = info();
        if (!n) return element_not_available;
        if (!state_->tree->focus(n->item)) return invalid_operation;
        if (state_->refresh) state_->refresh();
        return S_OK;
    });
}

HRESULT NodeProvider::get_FragmentRoot(IRawElementProviderFragmentRoot** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return on_ui(state_, [&]() -> HRESULT {
        if (!state_->root) return element_not_available;
        state_->root->AddRef();
        *out = state_->root;
        return S_OK;
    });
}

HRESULT NodeProvider::SetValue(LPCWSTR value) {
    std::string text = value ? utf16_to_utf8(reinterpret_cast<const char16_t*>(value)) : std::string();
    return on_ui(state_, [&]() -> HRESULT {
        const AccessibleNodeInfo* n = info();
        if (!n) return element_not_available;
        if (n->read_only || !n->enabled) return invalid_operation;
        if (!state_->tree->set_value(n->item, text)) return invalid_operation;
        if (state_->refresh) state_->refresh();
        return S_OK;
    });
}

HRESULT NodeProvider::get_Value(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return on_ui(state_, [&]() -> HRESULT {
        const AccessibleNodeInfo* n = info();
        if (!n) return element_not_available;
        *out = make_bstr(n->value);
        return S_OK;
    });
}

HRESULT NodeProvider::get_IsReadOnly(BOOL* out) {
    if (!out) return E_POINTER;
    return on_ui(state_, [&]() -> HRESULT {
        const AccessibleNodeInfo* n = info();
        if (!n) return element_not_available;
        *out = n->read_only ? TRUE : FALSE;
        return S_OK;
    });
}

} // namespace larkspur::ui::uia
