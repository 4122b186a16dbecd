// What the UI Automation bridge needs of the system: the core library's
// provider functions, loaded when a client first asks (so a system or a Wine
// prefix without it only goes unread), the identifiers it answers with, and
// the two pattern interfaces that MinGW's headers leave out, declared here
// from their documented layout.
#pragma once

#include <windows.h>
#include <ole2.h>
// Not <uiautomation.h>: its API header does not compile as C++ (a parameter
// named `new`); the few functions we call are declared below.
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <type_traits>

namespace larkspur::ui::uia {

// Control types, events and patterns (documented values).
inline constexpr long button_control_type = 50000;
inline constexpr long edit_control_type = 50004;
inline constexpr long text_control_type = 50020;
inline constexpr long window_control_type = 50032;
inline constexpr long focus_changed_event = 20005;
inline constexpr long structure_changed_event = 20002;
inline constexpr long value_pattern = 10002;
inline constexpr long invoke_pattern = 10000;
inline constexpr int children_invalidated = 2; // StructureChangeType
inline constexpr HRESULT element_not_available = HRESULT(0x80040201);
inline constexpr HRESULT invalid_operation = HRESULT(0x80131509);
inline constexpr HRESULT timed_out = HRESULT(0x80131505);
inline constexpr LONG root_object_id = -25; // WM_GETOBJECT's object id for the automation root
inline constexpr int append_runtime_id = 3; // first part of a provider-made runtime id

struct CoreApi {
    LRESULT(WINAPI* return_raw_element_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
    HRESULT(WINAPI* host_provider_from_hwnd)(HWND, IRawElementProviderSimple**) = nullptr;
    HRESULT(WINAPI* raise_automation_event)(IRawElementProviderSimple*, EVENTID) = nullptr;
    HRESULT(WINAPI* raise_property_changed_event)
    (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
    HRESULT(WINAPI* raise_structure_changed_event)(IRawElementProviderSimple*, int, int*, int) = nullptr;
    HRESULT(WINAPI* disconnect_provider)(IRawElementProviderSimple*) = nullptr;
    BOOL(WINAPI* clients_are_listening)() = nullptr;

    bool usable() const { return return_raw_element_provider != nullptr; }
};

// Loaded once, on the first call (UI thread); never unloaded.
const CoreApi& core_api();

} // namespace larkspur::ui::uia

// The Value and Invoke pattern interfaces.
MIDL_INTERFACE("c7935180-6fb3-4201-b174-7df73adbf64a")
IValueProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * pRetVal) = 0;
};
__CRT_UUID_DECL(IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a)

MIDL_INTERFACE("54fcb24b-e18e-47a2-b4d3-eccbe77599a2")
IInvokeProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
__CRT_UUID_DECL(IInvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2)
