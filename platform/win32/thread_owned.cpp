#include "platform/thread_owned.h"

#include <vector>

#include "platform/fatal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace larkspur::platform::detail {
namespace {

using Boxes = std::vector<ThreadOwnedBox*>;

void NTAPI destroy_boxes(void* value) {
    auto* boxes = static_cast<Boxes*>(value);
    // Newest first; a destructor that makes another object adds it behind
    // the ones still here, so it goes too.
    while (!boxes->empty()) {
        ThreadOwnedBox* last = boxes->back();
        boxes->pop_back();
        delete last;
    }
    delete boxes;
}

DWORD boxes_slot() {
    static const DWORD slot = [] {
        const DWORD made = FlsAlloc(&destroy_boxes);
        if (made == FLS_OUT_OF_INDEXES) fatal("no fiber-local slot left for per-thread objects");
        return made;
    }();
    return slot;
}

} // namespace

void adopt_for_this_thread(ThreadOwnedBox* box) {
    const DWORD slot = boxes_slot();
    auto* boxes = static_cast<Boxes*>(FlsGetValue(slot));
    if (boxes == nullptr) {
        boxes = new Boxes();
        FlsSetValue(slot, boxes);
    }
    boxes->push_back(box);
}

} // namespace larkspur::platform::detail
