// One real-window test at a time on the test display, across processes and
// across test programs: ctest runs them in parallel, and the display's pointer,
// keyboard focus, stacking order and drag-and-drop state are shared by all of
// them (under Wine every Windows program also shares one desktop). Every test
// that shows a window, moves the pointer, types or drags holds this lock while
// it does.
//
// The lock is the system's own, so a test that crashes or is killed releases
// it at once: an flock on a file on Linux, a named mutex of the Wine server (or
// of Windows) on Windows. It is named after the test display, so runs on other
// displays never wait for each other. Header-only: every test program
// includes it without linking anything.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "platform/platform.h"

namespace larkspur::test {

class DisplayLock {
public:
    // Waits for the display; acquired() tells whether it came within the limit.
    explicit DisplayLock(std::chrono::seconds limit = std::chrono::seconds(300)) {
        const std::string name = lock_name();
#ifdef _WIN32
        const std::wstring wide(name.begin(), name.end()); // ASCII by construction
        handle_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + wide).c_str());
        if (handle_ == nullptr) return;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            // Messages other programs send to this thread's windows (OLE keeps a
            // hidden one) are answered while waiting: their senders may be the
            // holder, and a sender waits for the answer.
            const DWORD r =
                MsgWaitForMultipleObjects(1, &handle_, FALSE, DWORD(left.count()), QS_SENDMESSAGE);
            // An abandoned mutex (its holder died) is ours all the same.
            if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0) {
                acquired_ = true;
                return;
            }
            if (r != WAIT_OBJECT_0 + 1) return;
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
#else
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const std::string path = "/tmp/" + name;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (true) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                acquired_ = true;
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
#endif
    }
    ~DisplayLock() {
#ifdef _WIN32
        if (handle_ != nullptr) {
            if (acquired_) ReleaseMutex(handle_);
            CloseHandle(handle_);
        }
#else
        if (fd_ >= 0) ::close(fd_); // releases the flock
#endif
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

    bool acquired() const {
        return acquired_;
    }

private:
    static std::string lock_name() {
        std::string display = platform::get_env("LARKSPUR_TEST_DISPLAY").value_or("none");
        std::string safe;
        for (char c : display) {
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            safe += plain ? c : '_';
        }
        return "larkspur-display-lock-" + safe;
    }

    bool acquired_ = false;
#ifdef _WIN32
    HANDLE handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

} // namespace larkspur::test
