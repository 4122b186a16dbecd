// An unbounded first-in-first-out channel for many senders and one receiver,
// as the editor's reply and close messages travel. The receiver learns when
// every sender is gone. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace larkspur::editor {

template <typename T> class Channel {
    // Owned jointly by both ends, so it outlives whichever goes first. The mutex guards the queue,
    // the sender count and the receiver flag.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<T> queue;
        int senders = 0;
        bool receiver_alive = true;
    };

public:
    class Sender {
    public:
        Sender() = default;
        explicit Sender(std::shared_ptr<State> s) : state_(std::move(s)) { attach(); }
        Sender(const Sender& o) : state_(o.state_) { attach(); }
        // The count stays as it is, because the attachment moves along with the pointer. The
        // source is left null, so its destructor releases nothing.
        Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
        // Taking the argument by value covers copy and move alike: a copy has already attached
        // itself, and after the swap the old channel is released by o's destructor.
        Sender& operator=(Sender o) noexcept {
            std::swap(state_, o.state_);
            return *this;
        }
        ~Sender() { release(); }

        // False when the receiver is gone (the message is dropped).
        bool send(T value) const {
            if (!state_) return false;
            {
                std::lock_guard lock(state_->mutex);
                // Checked under the same lock that close() takes, so no message can enter the
                // queue after close() has cleared it.
                if (!state_->receiver_alive) return false;
                state_->queue.push_back(std::move(value));
            }
            state_->cv.notify_all();
            return true;
        }
        // Resetting state_ makes a second call, or the destructor after an explicit release, do
        // nothing. The wake-up is needed because the last sender leaving is what ends a receive
        // with no message.
        void release() {
            if (!state_) return;
            {
                std::lock_guard lock(state_->mutex);
                --state_->senders;
            }
            state_->cv.notify_all();
            state_.reset();
        }

    private:
        void attach() {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
        std::shared_ptr<State> state_;
    };

    class Receiver {
    public:
        Receiver() = default;
        explicit Receiver(std::shared_ptr<State> s) : state_(std::move(s)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& o) noexcept {
            // Closes the old channel first, so its senders get false from then on instead of
            // filling a queue that nobody reads.
            close();
            state_ = std::move(o.state_);
            return *this;
        }
        ~Receiver() { close(); }

        enum class Status { message, closed, timeout };
        struct Received {
            Status status;
            std::optional<T> value;
        };

        // Waits for a message, for every sender to go (closed), or up to `timeout` (nullopt: no limit).
        Received receive(std::optional<std::chrono::nanoseconds> timeout = std::nullopt) {
            // Needs a Receiver that holds a channel; a default-constructed or moved-from one has a
            // null state_.
            std::unique_lock lock(state_->mutex);
            auto ready = [&] { return !state_->queue.empty() || state_->senders == 0; };
            if (timeout) {
                if (!state_->cv.wait_for(lock, *timeout, ready)) return {Status::timeout, std::nullopt};
            } else {
                state_->cv.wait(lock, ready);
            }
            // The queue is looked at before the closed answer, so messages left by departed
            // senders still arrive: two sends followed by the sender's end give message, message,
            // closed.
            if (!state_->queue.empty()) {
                T v = std::move(state_->queue.front());
                state_->queue.pop_front();
                return {Status::message, std::move(v)};
            }
            return {Status::closed, std::nullopt};
        }
        explicit operator bool() const { return state_ != nullptr; }
        void close() {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            state_->queue.clear();
        }

    private:
        std::shared_ptr<State> state_;
    };

    // The Sender attaches itself here, so the count is already 1 when the Receiver is handed out
    // and a first receive waits instead of answering closed.
    static std::pair<Sender, Receiver> make() {
        auto s = std::make_shared<State>();
        return {Sender(s), Receiver(s)};
    }
};

} // namespace larkspur::editor
