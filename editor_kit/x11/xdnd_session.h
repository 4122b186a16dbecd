// The target side of one XDND drag, as a plain state machine: what the
// editor answers to each message of a drag source, without the display
// connection. The X11 drop target (xdnd_target.cpp) feeds it the messages
// it receives and sends what it answers; tests drive it as a drag source.
//
// The editor takes "text/uri-list" only, and of that list only the first
// local file. One thread (the drop target's).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editor_kit/drop_target.h"

namespace larkspur::editor::xdnd {

// Atoms are the display's numbers; the session needs only which offered type
// is "text/uri-list".
using Atom = std::uint64_t;
using WindowId = std::uint64_t;

inline constexpr int kVersion = 5;

class XdndSession {
public:
    XdndSession(DropHandler handler, Atom uri_list) : handler_(std::move(handler)), uri_list_(uri_list) {}

    // XdndEnter: a drag from `source` offers `types`. A newer drag replaces
    // an unfinished one.
    void enter(WindowId source, int version, std::span<const Atom> types);
    // XdndPosition: answers whether the drop would be taken (XdndStatus).
    bool position(WindowId source);
    // XdndLeave.
    void leave(WindowId source);

    enum class DropStep {
        ignore,            // not the current drag
        request_selection, // convert XdndSelection to text/uri-list, then selection_arrived()
        finish_refused,    // answer XdndFinished without accepting
    };
    DropStep drop(WindowId source);
    // The converted data (nullopt: the conversion failed). Calls the handler
    // with the first local file; answers whether one was found (the accept
    // bit of XdndFinished). The drag is over either way.
    bool selection_arrived(const std::optional<std::string>& uri_list);

    bool active() const { return source_.has_value(); }
    std::optional<WindowId> source() const { return source_; }
    bool accepts() const { return active() && offers_uri_list_; }
    int version() const { return version_; }

private:
    DropHandler handler_;
    Atom uri_list_;
    std::optional<WindowId> source_;
    int version_ = 0;
    bool offers_uri_list_ = false;
    bool dropping_ = false;
};

} // namespace larkspur::editor::xdnd
