// Inside the platform seam only: a look at a shared library's file before the
// system loader maps it. The loader maps the file's segments as they are
// described; a file cut short (an interrupted copy) then faults inside the
// loader (SIGBUS) instead of failing, so the description is checked first.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace larkspur::platform {

// Succeeds for a regular file that is a shared library of this program's class
// and machine whose loaded parts all lie within the file; otherwise the error
// says what is wrong with it.
Result<void> check_library_image(const std::filesystem::path& path);

} // namespace larkspur::platform
