// The Windows drop target: the OLE IDropTarget object and the WM_DROPFILES
// window subclass. Declared here for the tests that drive them with their own
// data objects and messages. UI thread.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <ole2.h>
#include <oleidl.h>
#include <shellapi.h>

#include <filesystem>
#include <optional>

#include "editor_kit/drop_target.h"

namespace larkspur::editor::win32 {

// The OLE target. Its count never drops below 0 and it is never freed: OLE
// may still hold it after the window went, and it lives until the process ends.
class DropTarget final : public IDropTarget {
public:
    explicit DropTarget(DropHandler handler) : handler_(std::move(handler)) {}
    virtual ~DropTarget() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

    ULONG count() const { return count_; }

private:
    ULONG count_ = 1; // plain: every call comes on the UI thread
    DropHandler handler_;
};

// The first file of a shell drop list, whole whatever its length.
std::optional<std::filesystem::path> first_file_of_drop(HDROP drop);
// The first file of a data object's CF_HDROP list; none without one.
std::optional<std::filesystem::path> first_dropped_file(IDataObject* data);

// The window procedure of the fallback: WM_DROPFILES goes to the window's
// handler and is finished; everything else to the window's own procedure.
LRESULT CALLBACK drop_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

} // namespace larkspur::editor::win32
