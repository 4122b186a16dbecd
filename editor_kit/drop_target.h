// The editor window as a target for files dragged onto it. Only the first
// dropped file counts; its path goes to a DropHandler. The editor's own
// handler ignores the path: no file is opened or read.
//
// Mechanisms, each on the window's native handle, registered once per window:
//   - Windows: an OLE drop target (RegisterDragDrop) and the shell's file
//     drop (DragAcceptFiles and a window subclass handling WM_DROPFILES);
//   - X11: the XDND protocol for "text/uri-list", served on a thread of its
//     own with its own display connection (the window points drag sources at
//     a proxy window of that connection through XdndProxy).
// Environment switches (set, whatever the value, means on):
//   KELVAR_NO_DROP           no drop target at all (checked by the show step);
//   KELVAR_DROP_NO_OLE       no OLE target on Windows, no XDND on X11;
//   KELVAR_DROP_NO_SUBCLASS  no WM_DROPFILES fallback (Windows only).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "editor_kit/session_types.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::editor {

inline constexpr const char* kNoDropVariable = "KELVAR_NO_DROP";
inline constexpr const char* kDropNoOleVariable = "KELVAR_DROP_NO_OLE";
inline constexpr const char* kDropNoSubclassVariable = "KELVAR_DROP_NO_SUBCLASS";

// Called with the path of the dropped file. Shared and callable from any
// thread (on X11 it runs on the drop target's thread, on Windows on the UI
// thread).
using DropFunction = std::function<void(const std::filesystem::path&)>;
using DropHandler = std::shared_ptr<const DropFunction>;

DropHandler make_drop_handler(DropFunction f);
// The editor's handler: keeps the session's pending changes alive with the
// window, and discards the path.
DropHandler editor_drop_handler(std::shared_ptr<PendingChanges> pending);

struct DropSwitches {
    bool no_drop = false;
    bool no_ole = false;
    bool no_subclass = false;
};
DropSwitches drop_switches_from_env();

// The first-file rule.
std::optional<std::filesystem::path> first_file(std::span<const std::filesystem::path> files);

// The local files of a "text/uri-list" (RFC 2483): one URI a line, CR LF or
// LF, '#' lines are comments; "file:" URIs with an empty or "localhost" host
// are percent-decoded into paths; other URIs are skipped.
std::vector<std::filesystem::path> file_paths_from_uri_list(std::string_view text);
// One local file as a "file://" URI (for drag sources in tests).
std::string file_uri(const std::filesystem::path& path);

// Registers the window (this platform's native handle) with the handler,
// as the switches allow. A window is registered once: a second call for the
// same window changes nothing and answers false, as does a null handle.
// UI thread.
bool register_drop_target(const ui::NativeWindowHandle& window, DropHandler handler,
                          const DropSwitches& switches);

// Ends the X11 drop threads (program end and tests); nothing on Windows,
// where the registrations end with their windows.
void shutdown_drop_targets();

} // namespace larkspur::editor
