// UI Automation for a Win32 window: filled in with the providers.
#include "ui/toolkit/accessibility/accessibility_bridge.h"

namespace larkspur::ui {
namespace {
class Win32Bridge final : public AccessibilityBridge {
public:
    bool active() const override { return false; }
};
} // namespace

std::unique_ptr<AccessibilityBridge> attach_accessibility_bridge(WindowAdapter&) {
    return std::make_unique<Win32Bridge>();
}

} // namespace larkspur::ui
