/*
 * Keeps one role per thread in t_role and turns a call on a wrongly marked thread into a fatal
 * error carrying the caller's source location; ScopedThreadRole writes the role and puts the old
 * one back, while the two expect functions only read it.
 */
#include "platform/thread_role.h"

#include <string>

#include "platform/fatal.h"

namespace larkspur {

const char* thread_role_name(ThreadRole role) {
    switch (role) {
    case ThreadRole::none: return "none";
    case ThreadRole::audio: return "audio";
    case ThreadRole::main: return "main";
    case ThreadRole::ui: return "ui";
    }
    // Reached only by a value that is none of the enumerators.
    return "none";
}

#if defined(LARKSPUR_THREAD_CHECKS)

namespace {

thread_local ThreadRole t_role = ThreadRole::none;

std::string role_thread(ThreadRole role) {
    return std::string("the ") + thread_role_name(role) + " thread";
}

} // namespace

ThreadRole current_thread_role() {
    return t_role;
}

void expect_thread(ThreadRole role, const char* entry, std::source_location where) {
    if (t_role != ThreadRole::none && t_role != role) {
        // Only reached on a broken rule, so the message may allocate.
        fatal(std::string(entry) + " belongs to " + role_thread(role) + ", called on " + role_thread(t_role),
              where);
    }
}

void expect_not_thread(ThreadRole role, const char* entry, std::source_location where) {
    if (t_role == role) {
        fatal(std::string(entry) + " must not run on " + role_thread(role), where);
    }
}

// The old role is saved before the check and the write, since the destructor has nothing else to
// restore from.
ScopedThreadRole::ScopedThreadRole(ThreadRole role, std::source_location where) : previous_(t_role) {
    if (t_role != ThreadRole::none && t_role != role) {
        fatal(role_thread(role) + "'s role entered on " + role_thread(t_role), where);
    }
    t_role = role;
}

ScopedThreadRole::~ScopedThreadRole() {
    // An audio scope inside another saved audio, so the end of the inner one leaves the thread
    // marked until the outer one ends.
    t_role = previous_;
}

#endif

} // namespace larkspur
