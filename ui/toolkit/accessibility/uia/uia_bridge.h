// The UI Automation side of a Win32 window (for tests: the root provider
// that a WM_GETOBJECT hands out).
#pragma once

#include "ui/toolkit/accessibility/uia/uia_api.h"

namespace larkspur::ui {
class WindowAdapter;
}

namespace larkspur::ui::uia {

// The window's fragment root with a reference for the caller, made now if no
// client has asked yet; null for a window without a bridge.
IRawElementProviderFragmentRoot* root_provider(WindowAdapter& adapter);

} // namespace larkspur::ui::uia
