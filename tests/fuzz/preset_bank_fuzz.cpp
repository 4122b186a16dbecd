// Fuzz target of the preset bank reader. Whatever the bytes, reading must not
// crash or trip a sanitizer, and every bank it accepts must write back to a text
// that reads back to the same bank (and writes to the same text again).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor_kit/presets/plugin_state.h"
#include "editor_kit/presets/preset_bank.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "preset bank fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void check_state_reader(std::string_view text) {
    auto state = larkspur::plugin_state_from_json(text);
    if (!state) {
        return;
    }
    const std::string compact = larkspur::plugin_state_to_compact_json(*state);
    auto again = larkspur::plugin_state_from_json(compact);
    if (!again) {
        finding("an accepted state's compact text is refused", again.error() + "\n" + compact);
    }
    if (!(*again == *state)) {
        finding("an accepted state reads back different", compact);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_state_reader(text);

    auto bank = larkspur::preset_bank_from_json(text);
    if (!bank) {
        return 0;
    }
    const std::string written = larkspur::preset_bank_to_json(bank->presets);
    auto again = larkspur::preset_bank_from_json(written);
    if (!again) {
        finding("an accepted bank's text is refused", again.error() + "\n" + written);
    }
    if (!(again->presets == bank->presets)) {
        finding("an accepted bank reads back different", written);
    }
    if (larkspur::preset_bank_to_json(again->presets) != written) {
        finding("an accepted bank writes a different text the second time", written);
    }
    return 0;
}
