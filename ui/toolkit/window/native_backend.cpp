// Kept apart from window_adapter.cpp: only programs that open native windows
// reference this file, and only they need the backend's factory.
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

UiResult<bool> ui_backend_ensure() {
    if (!window_adapter_factory()) set_window_adapter_factory(&create_native_window_adapter);
    return true;
}

} // namespace larkspur::ui
