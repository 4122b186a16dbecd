// The accessibility bridge of one real window: the toolkit's accessibility
// answers (AccessibleTree) carried to the platform's screen-reader interface,
// AT-SPI through ATK and its bridge on Linux (accessibility/atk), UI
// Automation on Windows (accessibility/uia).
//
// The window adapter attaches a bridge when it is made. Until an
// accessibility client asks (Linux: the session bus's accessibility status
// says a screen reader or another client is on; Windows: a WM_GETOBJECT for
// the UI Automation root) a bridge walks nothing and serves nothing, and a
// missing bus or a missing platform library leaves the window as it is. The
// bridge never waits on the bus from the UI thread. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace larkspur::ui {

class WindowAdapter;

class AccessibilityBridge {
public:
    virtual ~AccessibilityBridge() = default;
    // Whether a client is being served (the tree is walked and events go out).
    virtual bool active() const = 0;

    // The title the window was given last (the window's accessible name).
    void set_window_title(std::string_view title) {
        title_ = title;
        title_changed();
    }
    const std::string& window_title() const { return title_; }

protected:
    virtual void title_changed() {}

private:
    std::string title_;
};

// The program's name as screen readers say it (Linux: the application on the
// accessibility bus); the executable's stem until the host names it. Set it
// before the first window is shown. UI thread only.
void set_accessible_application_name(std::string_view name);
const std::string& accessible_application_name();

// The bridge of this platform for a native window adapter (never null).
std::unique_ptr<AccessibilityBridge> attach_accessibility_bridge(WindowAdapter& adapter);
// The bridge of a native window adapter (null for another kind, such as the headless one).
AccessibilityBridge* accessibility_bridge_of(WindowAdapter& adapter);

} // namespace larkspur::ui
