#include <string>
#include <string_view>

#include "platform/platform.h"
#include "ui/toolkit/window/accessibility_bridge.h"

namespace larkspur::ui {
namespace {

// Never destroyed: the bridge may still answer while exit() runs the static
// destructors.
std::string& name_storage() {
    static auto* name = [] {
        std::string stem = platform::executable_path().stem().string();
        return new std::string(stem.empty() ? std::string("larkspur") : stem);
    }();
    return *name;
}

} // namespace

void set_accessible_application_name(std::string_view name) {
    if (!name.empty()) name_storage() = name;
}

const std::string& accessible_application_name() {
    return name_storage();
}

} // namespace larkspur::ui
