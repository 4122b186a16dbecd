#include "ui/toolkit/tree/ui_globals.h"

#include "platform/fatal.h"

namespace larkspur::ui {

UiGlobals::UiGlobals(ComponentWeak root) : root_(std::move(root)) {
    // Colour scheme first, then the accent colour, then the scheme's brush.
    style_.color_scheme.set_binding([] { return ColorScheme::light; });
    style_.accent_color.set_binding([] { return Color::rgb(0x0078D4); });
    style_.scheme_background.set_binding([this] {
        return Brush(style_.color_scheme.get() == ColorScheme::dark ? Color::rgb(0x1C1C1C)
                                                                    : Color::rgb(0xFAFAFA));
    });
}

UiResult<Rc<WindowAdapter>> UiGlobals::window_adapter() {
    if (adapter_) return adapter_;
    if (creating_) fatal("window adapter created re-entrantly");
    WindowAdapterFactory factory = window_adapter_factory();
    if (!factory) return UiPlatformError{UiPlatformError::Kind::no_platform, {}};
    creating_ = true;
    UiResult<Rc<WindowAdapter>> made = factory();
    if (!made) {
        creating_ = false;
        return made;
    }
    ComponentRef root = root_.upgrade();
    if (!root) fatal("window adapter: the root component is gone");
    creating_ = false;
    if (adapter_) fatal("window adapter created re-entrantly");
    // Stored before the root is attached, so that a call during the attach
    // (the root measuring its texts) gets this adapter.
    adapter_ = made.value();
    adapter_->tree_window().set_component(root);
    return adapter_;
}

} // namespace larkspur::ui
