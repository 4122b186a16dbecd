// Objects are zero-filled records from the process heap, created and freed by the same library.
#pragma once

#include <cstdlib>

namespace mira {

template <typename T> T* allocate_record() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

inline void free_record(void* record) {
    std::free(record);
}

} // namespace mira
