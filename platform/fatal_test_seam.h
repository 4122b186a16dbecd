// For tests only: while the seam is on, fatal() throws a FatalStop carrying
// its message (without the source location) instead of aborting, and leaves
// fatal() ready for the next stop, so that a test can report a broken
// invariant as a failure of its own. A test that turns it on turns it off.
#pragma once

#include <stdexcept>
#include <string>

namespace larkspur {

class FatalStop : public std::runtime_error {
public:
    explicit FatalStop(const std::string& message) : std::runtime_error(message) {}
};

void set_fatal_throws(bool on);

} // namespace larkspur
