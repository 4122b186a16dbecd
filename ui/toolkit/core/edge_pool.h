// EdgePool: storage for the dependency edges of many dependents that live and
// die together (the render walk's per-item trackers). Edges are carved from
// chunks, so recording the reads of a few thousand items costs a handful of
// allocations instead of one per read, and edges given back are reused by the
// next dependent. The pool must outlive every dependent that takes from it.
// UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ui/toolkit/core/property.h"

namespace larkspur::ui {

class EdgePool {
public:
    EdgePool() = default;
    EdgePool(const EdgePool&) = delete;
    EdgePool& operator=(const EdgePool&) = delete;

    // An edge with unspecified contents.
    DependencyEdge* take() {
        if (!free_) grow();
        DependencyEdge* e = free_;
        free_ = e->next_of_dependent;
        return e;
    }
    // Takes back a list chained by next_of_dependent (edges unlinked from their sources).
    void give(DependencyEdge* first);
    std::size_t capacity() const { return capacity_; }

private:
    void grow();

    std::vector<std::unique_ptr<DependencyEdge[]>> chunks_;
    DependencyEdge* free_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace larkspur::ui
