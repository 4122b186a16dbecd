#include "editor_kit/win32/win32_drop_target.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace larkspur::editor {
namespace win32 {
namespace {

struct Subclass {
    WNDPROC previous = nullptr;
    DropHandler handler;
};

// Process-wide: window -> its previous procedure and handler. Entries are
// never removed; the map's lock is never held while a handler or a previous
// procedure runs.
std::mutex g_subclass_mutex;
std::map<HWND, Subclass>& subclass_map() {
    static std::map<HWND, Subclass> map;
    return map;
}

constexpr const wchar_t* kRegisteredMark = L"LarkspurDropTarget";

thread_local bool t_ole_initialised = false;

std::string hex32(HRESULT hr) {
    return fmt::format("0x{:x}", static_cast<std::uint32_t>(hr));
}

void call_handler(const DropHandler& handler, const std::filesystem::path& path) {
    if (handler && *handler) {
        (*handler)(path);
    }
}

} // namespace

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID riid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // A caller from C passes the interface id by pointer, and may pass none:
    // a missing pointer either way. Read through a volatile so that the check
    // is not folded away.
    const IID* volatile id = &riid;
    if (id == nullptr) {
        *out = nullptr;
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget*>(this);
        ++count_;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() {
    return ++count_;
}

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    if (count_ > 0) {
        --count_;
    }
    return count_;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    if (effect != nullptr) {
        *effect = (data != nullptr && first_dropped_file(data)) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (effect != nullptr) {
        *effect = DROPEFFECT_COPY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    if (data != nullptr) {
        if (auto path = first_dropped_file(data)) {
            call_handler(handler_, *path);
        }
    }
    if (effect != nullptr) {
        *effect = DROPEFFECT_COPY;
    }
    return S_OK;
}

std::optional<std::filesystem::path> first_file_of_drop(HDROP drop) {
    // The length first, so that a long path is passed whole rather than cut
    // to a fixed buffer.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, 0, buffer.data(), length + 1);
    if (copied == 0) {
        return std::nullopt;
    }
    buffer.resize(copied);
    return std::filesystem::path(buffer);
}

std::optional<std::filesystem::path> first_dropped_file(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> path;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
        if (void* locked = GlobalLock(medium.hGlobal)) {
            path = first_file_of_drop(static_cast<HDROP>(locked));
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    return path;
}

LRESULT CALLBACK drop_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DROPFILES) {
        const auto drop = reinterpret_cast<HDROP>(wparam);
        DropHandler handler;
        bool found = false;
        {
            std::lock_guard lock(g_subclass_mutex);
            auto it = subclass_map().find(window);
            if (it != subclass_map().end()) {
                handler = it->second.handler;
                found = true;
            }
        }
        if (found) {
            if (auto path = first_file_of_drop(drop)) {
                call_handler(handler, *path);
            }
        }
        DragFinish(drop);
        return 0;
    }
    WNDPROC previous = nullptr;
    {
        std::lock_guard lock(g_subclass_mutex);
        auto it = subclass_map().find(window);
        if (it != subclass_map().end()) {
            previous = it->second.previous;
        }
    }
    if (previous == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return CallWindowProcW(previous, window, message, wparam, lparam);
}

} // namespace win32

bool register_drop_target(const ui::NativeWindowHandle& handle, DropHandler handler,
                          const DropSwitches& switches) {
    if (handle.kind != ui::NativeWindowHandle::Kind::win32 || handle.window == 0) {
        return false;
    }
    const HWND window = reinterpret_cast<HWND>(handle.window);
    // A window is registered once: a second subclass would find its own
    // procedure as the previous one and call itself without end. The mark is
    // a window property, so it goes with the window (handles are reused).
    if (GetPropW(window, win32::kRegisteredMark) != nullptr) {
        return false;
    }
    SetPropW(window, win32::kRegisteredMark, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(1)));
    if (!win32::t_ole_initialised) {
        const HRESULT hr = OleInitialize(nullptr);
        if (hr == S_OK || hr == S_FALSE) {
            win32::t_ole_initialised = true;
        }
    }
    if (!switches.no_ole) {
        const HRESULT revoked = RevokeDragDrop(window);
        // Lives until the process ends (see DropTarget).
        auto* target = new win32::DropTarget(handler);
        const HRESULT hr = RegisterDragDrop(window, target);
        if (hr != S_OK) {
            platform::write_stderr("[drop] RegisterDragDrop falló: " + win32::hex32(hr) +
                                   " (revoke previo: " + win32::hex32(revoked) + ")\n");
        }
        // RegisterDragDrop took its own reference; ours is the one the object started with.
    }
    if (!switches.no_subclass) {
        DragAcceptFiles(window, TRUE);
        const auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&win32::drop_subclass_proc)));
        if (previous != nullptr) {
            std::lock_guard lock(win32::g_subclass_mutex);
            win32::subclass_map()[window] = win32::Subclass{previous, std::move(handler)};
        }
    }
    return true;
}

void shutdown_drop_targets() {}

} // namespace larkspur::editor
