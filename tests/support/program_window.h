// The built program's editor window as another client of the display sees
// it: found by its title (Linux: on the run's private X server) or as the
// visible top-level window of the program's process with that title (Windows,
// under Wine: every program shares one desktop), with its screen origin, its
// size, its pixels as the screen shows them, and its close request.
// Header-only; needs the window's pixels (larkspur_test_window).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/window_pixels.h"
#include "ui/toolkit/paint/image.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "tests/support/private_x_display.h"
#endif

namespace larkspur::test {

#if defined(_WIN32)

class ProgramWindow {
public:
    // The program's window, or nullopt while there is none to see.
    static std::optional<ProgramWindow> find(unsigned long process, const std::wstring& title) {
        struct Search {
            DWORD process;
            const std::wstring* title;
            HWND found;
        } search{DWORD(process), &title, nullptr};
        EnumWindows(
            [](HWND w, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                wchar_t text[128] = {};
                GetWindowTextW(w, text, 128);
                if (owner != s->process || *s->title != text || !IsWindowVisible(w)) return TRUE;
                s->found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) return std::nullopt;
        return ProgramWindow(search.found);
    }
    std::pair<int, int> origin() const {
        POINT p{0, 0};
        ClientToScreen(window_, &p);
        return {int(p.x), int(p.y)};
    }
    std::pair<int, int> size() const {
        RECT r{};
        GetClientRect(window_, &r);
        return {int(r.right - r.left), int(r.bottom - r.top)};
    }
    // The client area as the screen shows it (a copy of the screen's pixels).
    ui::paint::Image capture() const {
        const auto [x, y] = origin();
        const auto [w, h] = size();
        ui::paint::Image image(w, h);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h; // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap && bits) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY);
            GdiFlush();
            const auto* from = static_cast<const std::uint32_t*>(bits);
            for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i)
                image.data()[i] = from[i] | 0xFF000000u; // the screen has no alpha
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return image;
    }
    void request_close() const { PostMessageW(window_, WM_CLOSE, 0, 0); }

private:
    explicit ProgramWindow(HWND w) : window_(w) {}
    HWND window_;
};

#else

class ProgramWindow {
public:
    static std::optional<ProgramWindow> find(PrivateXDisplay& display, const std::string& title) {
        auto w = display.find_viewable(title);
        if (!w) return std::nullopt;
        return ProgramWindow(display, *w);
    }
    std::pair<int, int> origin() const { return display_->origin(window_); }
    std::pair<int, int> size() const { return display_->size(window_); }
    Window id() const { return window_; }
    // The window's pixels from the server (XGetImage).
    ui::paint::Image capture() const {
        const auto [w, h] = size();
        return read_window_pixels(display_->connection(), window_, 0, 0, w, h);
    }
    void request_close() const { display_->request_close(window_); }

private:
    ProgramWindow(PrivateXDisplay& display, Window w) : display_(&display), window_(w) {}
    PrivateXDisplay* display_;
    Window window_;
};

#endif

} // namespace larkspur::test
