/*
 * Reads a window's pixels back from the window system into an opaque image, with one
 * implementation for Win32 and one for X11, chosen at compile time. Both read() overloads end in
 * read_window_pixels: the one without a rectangle first asks for the window's size and passes that
 * on. A rectangle is cut at the window's right and bottom edges, while a negative origin, or
 * nothing left after the cut, gives an empty image. On X11 the reads share the connection the
 * constructor opened, and the destructor closes it.
 */
#include "tests/support/window_pixels.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
// The X headers come last: their macros clash with ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace larkspur::test {

#if defined(_WIN32)

struct WindowPixels::Impl {
    std::string why;
};

WindowPixels::WindowPixels(const std::string&) : impl_(std::make_unique<Impl>()) {}

bool WindowPixels::ok() const {
    return true;
}

void WindowPixels::reset_keyboard_focus() const {}

namespace {

// If GetClientRect fails, r keeps its zeros and the size is 0 x 0, which read_window_pixels
// answers with an empty image.
std::pair<int, int> client_size(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return {int(r.right - r.left), int(r.bottom - r.top)};
}

} // namespace

ui::paint::Image read_window_pixels(void*, std::uintptr_t window, int x, int y, int width, int height) {
    const auto hwnd = reinterpret_cast<HWND>(window);
    const auto [cw, ch] = client_size(hwnd);
    // With a client area 100 wide, x = 80 and width = 50 leave 20 columns; x = 120 leaves -20,
    // which the test below refuses.
    width = std::min(width, cw - x);
    height = std::min(height, ch - y);
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return {};
    ui::paint::Image image(width, height);
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return {};
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool read = false;
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        read = BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY) != FALSE;
        // GDI may still hold the copy in its batch; the bitmap's memory is only to be read after
        // this flush.
        GdiFlush();
        // At 32 bits a pixel the rows have no padding, so one index runs through the whole bitmap
        // in step with the image.
        const auto* from = static_cast<const std::uint32_t*>(bits);
        for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
            image.data()[i] = from[i] | 0xFF000000u; // the window has no alpha
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(hwnd, dc);
    return read ? image : ui::paint::Image();
}

ui::paint::Image WindowPixels::read(const ui::NativeWindowHandle& window) const {
    const auto [w, h] = client_size(reinterpret_cast<HWND>(window.window));
    return read(window, 0, 0, w, h);
}

#else

struct WindowPixels::Impl {
    Display* display = nullptr;
    std::string why;
};

WindowPixels::WindowPixels(const std::string& display) : impl_(std::make_unique<Impl>()) {
    std::string name = display;
    if (name.empty()) {
        const char* test = std::getenv("LARKSPUR_TEST_DISPLAY");
        const char* own = std::getenv("DISPLAY");
        // A test display that is set but empty counts as not set, and DISPLAY is taken instead.
        name = test != nullptr && *test != '\0' ? test : own != nullptr ? own : "";
    }
    // A server that resets itself when its last client leaves (the test
    // displays do not) turns connections away meanwhile: a refused one is
    // tried again for a while.
    for (int attempt = 0; attempt < 40 && impl_->display == nullptr; ++attempt) {
        // 40 tries with 50 ms after each failure: about two seconds of pauses before why is filled
        // in.
        impl_->display = XOpenDisplay(name.c_str());
        if (impl_->display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (impl_->display == nullptr) impl_->why = "cannot open X display \"" + name + "\"";
}

bool WindowPixels::ok() const {
    return impl_->display != nullptr;
}

void WindowPixels::reset_keyboard_focus() const {
    if (!ok()) return;
    // XSync returns once the server has handled the request, so the focus is in place before the
    // caller sends keys, even over another connection.
    XSetInputFocus(impl_->display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(impl_->display, False);
}

ui::paint::Image read_window_pixels(void* connection, std::uintptr_t window, int x, int y, int width,
                                    int height) {
    auto* d = static_cast<Display*>(connection);
    if (d == nullptr) return {};
    XWindowAttributes attrs{};
    // XGetImage answers an unmapped window, or a rectangle past the window's edges, with a
    // BadMatch error, and Xlib's default handler for that ends the program. So the state is
    // checked and the rectangle cut before the call.
    if (XGetWindowAttributes(d, Window(window), &attrs) == 0 || attrs.map_state != IsViewable) return {};
    width = std::min(width, attrs.width - x);
    height = std::min(height, attrs.height - y);
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return {};
    XImage* shot = XGetImage(d, Window(window), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (shot == nullptr) return {};
    ui::paint::Image image(width, height);
    // In this layout a pixel is already one 0xRRGGBB word and can be copied whole: 0x00112233
    // becomes 0xFF112233. Rows are found by bytes_per_line, since the server may pad them.
    const bool plain = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst &&
                       shot->red_mask == 0xFF0000 && shot->green_mask == 0xFF00 && shot->blue_mask == 0xFF;
    for (int row = 0; row < height; ++row) {
        std::uint32_t* to = image.data() + std::size_t(row) * std::size_t(width);
        if (plain) {
            const auto* from =
                reinterpret_cast<const std::uint32_t*>(shot->data + row * shot->bytes_per_line);
            for (int col = 0; col < width; ++col) to[col] = from[col] | 0xFF000000u;
        } else {
            for (int col = 0; col < width; ++col)
                to[col] = std::uint32_t(XGetPixel(shot, col, row)) | 0xFF000000u;
        }
    }
    // Frees the pixel data along with the XImage, so it has to follow the last copy.
    XDestroyImage(shot);
    return image;
}

// The size found here is only an upper bound: read_window_pixels asks again and cuts to what the
// window measures by then.
ui::paint::Image WindowPixels::read(const ui::NativeWindowHandle& window) const {
    if (!ok()) return {};
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(impl_->display, Window(window.window), &attrs) == 0) return {};
    return read(window, 0, 0, attrs.width, attrs.height);
}

#endif

WindowPixels::~WindowPixels() {
#if !defined(_WIN32)
    if (impl_->display != nullptr) XCloseDisplay(impl_->display);
#endif
}

const std::string& WindowPixels::why() const {
    return impl_->why;
}

// Needs no ok() test of its own: on X11 a null display comes back as an empty image.
ui::paint::Image WindowPixels::read(const ui::NativeWindowHandle& window, int x, int y, int width,
                                    int height) const {
#if defined(_WIN32)
    return read_window_pixels(nullptr, window.window, x, y, width, height);
#else
    return read_window_pixels(impl_->display, window.window, x, y, width, height);
#endif
}

} // namespace larkspur::test
