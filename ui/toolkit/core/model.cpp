/*
 * Tracks the peers that follow a model in an intrusive doubly linked list: attach pushes at the
 * head, detach unlinks, and each notification walks the list from the newest peer.
 */
#include "ui/toolkit/core/model.h"

namespace larkspur::ui {

void ModelPeer::detach() {
    if (!notifier_) return;
    if (prev_)
        prev_->next_ = next_;
    else
        notifier_->first_ = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = next_ = nullptr;
    notifier_ = nullptr;
}

ModelNotifier::~ModelNotifier() {
    while (first_) first_->detach();
}

void ModelNotifier::attach(ModelPeer& peer) {
    // Leaving the old list comes first, so even a notifier that ignores subscriptions ends the
    // peer's earlier attachment.
    peer.detach();
    if (ignores_) return;
    peer.notifier_ = this;
    peer.prev_ = nullptr;
    peer.next_ = first_;
    if (first_) first_->prev_ = &peer;
    first_ = &peer;
}

// each() fetches the next peer before the call, so a peer may detach itself inside its callback.
void ModelNotifier::row_changed(std::size_t row) {
    each([&](ModelPeer& p) { p.row_changed(row); });
}
void ModelNotifier::rows_added(std::size_t row, std::size_t count) {
    each([&](ModelPeer& p) { p.rows_added(row, count); });
}
void ModelNotifier::rows_removed(std::size_t row, std::size_t count) {
    each([&](ModelPeer& p) { p.rows_removed(row, count); });
}
void ModelNotifier::reset() {
    each([&](ModelPeer& p) { p.reset(); });
}

} // namespace larkspur::ui
