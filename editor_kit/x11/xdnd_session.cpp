/*
 * Tracks one drag by its source window: position, leave and drop from another window change
 * nothing. A drop only arms dropping_; selection_arrived then parses the data and calls the
 * handler.
 */
#include "editor_kit/x11/xdnd_session.h"

#include <vector>

namespace larkspur::editor::xdnd {

void XdndSession::enter(WindowId source, int version, std::span<const Atom> types) {
    source_ = source;
    version_ = version;
    dropping_ = false;
    offers_uri_list_ = false;
    for (Atom t : types) {
        if (t == uri_list_) {
            offers_uri_list_ = true;
        }
    }
}

bool XdndSession::position(WindowId source) {
    return source_ == source && accepts();
}

void XdndSession::leave(WindowId source) {
    // A late leave from a replaced drag must not end the newer one.
    if (source_ == source) {
        source_.reset();
        offers_uri_list_ = false;
        dropping_ = false;
    }
}

XdndSession::DropStep XdndSession::drop(WindowId source) {
    if (source_ != source) {
        return DropStep::ignore;
    }
    if (!offers_uri_list_) {
        source_.reset();
        return DropStep::finish_refused;
    }
    dropping_ = true;
    return DropStep::request_selection;
}

bool XdndSession::selection_arrived(const std::optional<std::string>& uri_list) {
    // Read before the reset below, which leaves the session idle by the time the handler runs.
    const bool expected = dropping_;
    source_.reset();
    dropping_ = false;
    offers_uri_list_ = false;
    if (!expected || !uri_list) {
        return false;
    }
    const std::vector<std::filesystem::path> files = file_paths_from_uri_list(*uri_list);
    const std::optional<std::filesystem::path> first = first_file(files);
    if (!first) {
        return false;
    }
    // Without a callable handler the answer is still true, since a file was found.
    if (handler_ && *handler_) {
        (*handler_)(*first);
    }
    return true;
}

} // namespace larkspur::editor::xdnd
