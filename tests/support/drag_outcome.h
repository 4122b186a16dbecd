// What a window answered to one whole drag from a file manager: whether it
// said it takes the drop, asked for the data, and reported the drop done.
// Apart from the X11 drag source so that the Windows tests, which drag through
// a helper program, read the same answer. Header-only.
#pragma once

namespace larkspur::test {

struct DragOutcome {
    bool status_seen = false;
    bool status_accept = false;
    bool finished_seen = false;
    bool finished_accept = false;
    bool data_requested = false;
};

} // namespace larkspur::test
