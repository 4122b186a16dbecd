/*
 * Turns the details of a bad index or a missing owner into one message and hands it to fatal(),
 * outside the templates that need it.
 */
#include "ui/toolkit/tree/component_type.h"

#include <string>

namespace larkspur::ui {

void fatal_invalid_dyn_index(std::uint32_t dyn_index) {
    fatal("invalid dyn_index " + std::to_string(dyn_index));
}

void fatal_index_out_of_bounds(std::size_t length, std::size_t index) {
    fatal("index out of bounds: the len is " + std::to_string(length) + " but the index is " +
          std::to_string(index));
}

void fatal_owner(const char* why) {
    fatal(std::string("owner: ") + why);
}

} // namespace larkspur::ui
