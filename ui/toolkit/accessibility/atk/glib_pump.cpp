/*
 * Splits one turn of the GLib main context around the owner's wait: prepare() adds its descriptors
 * and timeout, and dispatch() takes the results and runs what is ready.
 */
#include "ui/toolkit/accessibility/atk/glib_pump.h"

#include <algorithm>

namespace larkspur::ui::atk {

GlibPump::GlibPump() : context_(g_main_context_default()) {
    acquired_ = g_main_context_acquire(context_);
}

GlibPump::~GlibPump() {
    if (prepared_) dispatch({});
    if (acquired_) g_main_context_release(context_);
}

void GlibPump::prepare(std::vector<native::PollDescriptor>& fds, int& timeout_ms) {
    if (!acquired_ && !(acquired_ = g_main_context_acquire(context_))) return;
    // An unfinished turn is closed with no events before a new one starts.
    if (prepared_) dispatch({});
    g_main_context_prepare(context_, &priority_);
    prepared_ = true;
    gint timeout = -1;
    polled_.resize(std::max<std::size_t>(polled_.size(), 8));
    gint n = g_main_context_query(context_, priority_, &timeout, polled_.data(), gint(polled_.size()));
    // The query reports how many entries it needs, so a short buffer is grown and asked again.
    if (std::size_t(n) > polled_.size()) {
        polled_.resize(std::size_t(n));
        n = g_main_context_query(context_, priority_, &timeout, polled_.data(), n);
    }
    polled_.resize(std::size_t(n));
    for (const GPollFD& p : polled_) fds.push_back({p.fd, p.events, 0});
    // A negative timeout means no limit; otherwise the shorter wins, so 200 and 50 give 50.
    if (timeout >= 0 && (timeout_ms < 0 || timeout < timeout_ms)) timeout_ms = timeout;
}

void GlibPump::dispatch(const std::vector<native::PollDescriptor>& fds) {
    if (!prepared_) return;
    prepared_ = false;
    // Matched by place, so this pump's entries must come first, in the order pushed.
    for (std::size_t i = 0; i < polled_.size(); ++i) polled_[i].revents = i < fds.size() ? fds[i].revents : 0;
    if (g_main_context_check(context_, priority_, polled_.data(), gint(polled_.size())))
        g_main_context_dispatch(context_);
}

void GlibPump::run_ready() {
    if (prepared_) dispatch({});
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

} // namespace larkspur::ui::atk
