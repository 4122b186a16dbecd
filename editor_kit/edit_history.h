// The undo and redo history of whole plugin states.
//
// Entries are made per group, not per change: the first counted change after
// a quiet time pushes the state from before it and opens a group; the group
// settles (the plugin's state is read back as `current`) once no counted
// change has come for kGroupSettle. Undo and redo swap whole states between
// the stacks; after a state is applied, changes are not counted for
// kApplyQuiet so that the reports of the restored values make no group.
//
// One lock guards everything; every method takes it for its own short work.
// The plugin's state is read and written by the caller (EditorSession)
// between the calls, never under this lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "editor_kit/editor_clock.h"
#include "editor_kit/presets/plugin_state.h"

namespace larkspur::editor {

inline constexpr std::size_t kHistoryLimit = 64;
inline constexpr Nanos kGroupSettle = ms(600);
inline constexpr Nanos kApplyQuiet = ms(250);

class EditHistory {
public:
    EditHistory(PluginState current, Nanos now);

    // A change that counts (a host-side change, or one the editor itself made).
    // Before the quiet deadline nothing happens; otherwise a closed group is
    // opened (pre-state pushed, oldest dropped past the limit, redo cleared)
    // and the time of the last change moves to now.
    void count_change(Nanos now);
    // A change the user made in the window (an edit or a preset choice). The
    // quiet time after an apply exists only to keep the echoes of a restored
    // state from making a group; the user's own edit right after an undo must
    // still be recorded (and clear the redo stack), or a later redo would
    // silently replace it.
    void count_own_change(Nanos now);

    // True when an open group has been quiet for kGroupSettle.
    bool settle_due(Nanos now) const;
    // Second half of settling, with the state read meanwhile: taken only when
    // the group is still open and still quiet; otherwise discarded.
    void finish_settle(Nanos now, PluginState read);

    bool group_open() const;
    // Closes an open group with the given state, whatever its age (undo).
    void close_group(PluginState read);

    // Undo: the newest undo entry, with `current` pushed onto the redo stack;
    // nullopt when there is none.
    std::optional<PluginState> take_undo();
    // Redo: the newest redo entry, with `current` pushed onto the undo stack;
    // nullopt while a group is open or the redo stack is empty.
    std::optional<PluginState> take_redo();

    // The entry that take_undo or take_redo gave could not be handed to the
    // plugin: it goes back where it came from and the copy of `current` pushed
    // for it is dropped, so a failed undo or redo loses no entry.
    void undo_not_applied(PluginState entry);
    void redo_not_applied(PluginState entry);

    // A state was handed to the plugin: it becomes `current`, any group is
    // closed, and changes are not counted until now + kApplyQuiet.
    void applied(const PluginState& state, Nanos now);

    // Inspection.
    PluginState current() const;
    std::size_t undo_size() const;
    std::size_t redo_size() const;
    std::vector<PluginState> undo_stack() const;
    Nanos last_change() const;

private:
    void open_or_extend_group(Nanos now);
    static Nanos age(Nanos now, Nanos since) { return now < since ? Nanos(0) : now - since; }
    void push_undo(PluginState state);

    mutable std::mutex mutex_;
    PluginState current_;
    std::vector<PluginState> undo_; // oldest first
    std::vector<PluginState> redo_; // oldest first
    Nanos last_change_;
    Nanos quiet_until_;
    bool group_open_ = false;
};

} // namespace larkspur::editor
