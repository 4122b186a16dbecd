#include "ui/toolkit/core/edge_pool.h"

#include <algorithm>

namespace larkspur::ui {

void EdgePool::give(DependencyEdge* first) {
    if (!first) return;
    DependencyEdge* last = first;
    while (last->next_of_dependent) last = last->next_of_dependent;
    last->next_of_dependent = free_;
    free_ = first;
}

void EdgePool::grow() {
    // Chunks double with the pool, so a big tree needs few of them.
    std::size_t n = std::max(std::size_t(256), capacity_);
    auto chunk = std::make_unique<DependencyEdge[]>(n);
    for (std::size_t i = 0; i + 1 < n; ++i) chunk[i].next_of_dependent = &chunk[i + 1];
    chunk[n - 1].next_of_dependent = free_;
    free_ = &chunk[0];
    chunks_.push_back(std::move(chunk));
    capacity_ += n;
}

} // namespace larkspur::ui
