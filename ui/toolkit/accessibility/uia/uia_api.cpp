/*
 * Loads the UI Automation library on first use and looks up its functions by name, keeping the
 * table for the rest of the program.
 */
#include "ui/toolkit/accessibility/uia/uia_api.h"

namespace larkspur::ui::uia {

const CoreApi& core_api() {
    static const CoreApi api = [] {
        CoreApi a;
        HMODULE m = LoadLibraryW(L"uiautomationcore.dll");
        // Without the library every pointer stays null, and usable() is false.
        if (!m) return a;
        // A missing function leaves just its own pointer null, so callers test each one.
        auto get = [m]<class F>(F& fn, const char* name) {
            fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
        };
        get(a.return_raw_element_provider, "UiaReturnRawElementProvider");
        get(a.host_provider_from_hwnd, "UiaHostProviderFromHwnd");
        get(a.raise_automation_event, "UiaRaiseAutomationEvent");
        get(a.raise_property_changed_event, "UiaRaiseAutomationPropertyChangedEvent");
        get(a.raise_structure_changed_event, "UiaRaiseStructureChangedEvent");
        get(a.disconnect_provider, "UiaDisconnectProvider");
        get(a.clients_are_listening, "UiaClientsAreListening");
        return a;
    }();
    return api;
}

} // namespace larkspur::ui::uia
