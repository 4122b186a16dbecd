// Win32 behind NativeWindow and NativeLoop.
#include "ui/toolkit/window/native_window.h"
#include "platform/thread_owned.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/toolkit/window/win32/win32_dpi.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui::native {
namespace {

using paint::RectF;
using paint::SizeF;

constexpr const wchar_t* window_class = L"LarkspurToolkitWindow";
constexpr float wheel_notch = 40; // logical pixels per notch
constexpr DWORD framed_style = WS_OVERLAPPEDWINDOW;
// Borderless, but still sized by its edges and listed in the task bar.
constexpr DWORD frameless_style = WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_SYSMENU;
// Messages handled in one round at most: however fast another program posts,
// the loop's own posts, timers, quit and frames get their turn between rounds.
constexpr int max_messages_per_round = 128;

// Wakes a waiting loop; shared with the wakers other threads hold.
struct WakeEvent {
    HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~WakeEvent() {
        if (handle) CloseHandle(handle);
    }
};

// Windows has no open or closed hand among its system cursors: both are drawn
// here as 32 x 32 masks (an open hand, and a fist), hot spot in the palm.
// Without them the four-way arrow stands in.
HCURSOR hand_cursor(bool closed) {
    constexpr int size = 32;
    // 1 = outline (black), 2 = inside (white); rows of the hand, from the top.
    static const char* const open_hand[] = {
        "         11 11 11        ", "        1221221221       ", "        1221221221 11    ",
        "        1221221221122 1  ", "        12212212211221   ", "   11   1222222221221    ",
        "  1221  122222222221     ", "  12221 12222222221      ", "   12221222222222221     ",
        "    1222222222222221     ", "     122222222222221     ", "     12222222222221      ",
        "      1222222222221      ", "       12222222221       ", "        122222221        ",
        "        111111111        ",
    };
    static const char* const fist[] = {
        "                         ", "                         ", "                         ",
        "                         ", "        11 11 11         ", "       1221221221 1      ",
        "      12222222222121     ", "     1 1222222222221     ", "    12112222222222221    ",
        "    12222222222222221    ", "     122222222222221     ", "     12222222222221      ",
        "      1222222222221      ", "       12222222221       ", "        122222221        ",
        "        111111111        ",
    };
    const char* const* rows = closed ? fist : open_hand;
    // AND mask 1 = keep the screen; XOR mask 1 = white where the AND mask is 0.
    BYTE and_mask[size * size / 8];
    BYTE xor_mask[size * size / 8];
    std::fill(std::begin(and_mask), std::end(and_mask), BYTE(0xFF));
    std::fill(std::begin(xor_mask), std::end(xor_mask), BYTE(0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; rows[y][x] != 0 && x < size; ++x) {
            char c = rows[y][x];
            if (c == ' ') continue;
            int bit = (y + 6) * size + (x + 4);
            and_mask[bit / 8] &= BYTE(~(0x80 >> (bit % 8)));
            if (c == '2') xor_mask[bit / 8] |= BYTE(0x80 >> (bit % 8));
        }
    HCURSOR made = CreateCursor(GetModuleHandleW(nullptr), 16, 18, size, size, and_mask, xor_mask);
    return made ? made : LoadCursorW(nullptr, IDC_SIZEALL);
}

// An icon of straight-alpha 32-bit pixels (the alpha is the icon's mask).
HICON icon_of(const paint::Image& image) {
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = image.width();
    h.bV5Height = -image.height(); // top-down
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            paint::Color c = image.pixel(x, y);
            out[std::size_t(y) * std::size_t(image.width()) + std::size_t(x)] =
                std::uint32_t(c.a) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    HBITMAP mask = CreateBitmap(image.width(), image.height(), 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    DeleteObject(color);
    if (mask) DeleteObject(mask);
    return icon;
}

// The size of `sizes` nearest to `want` pixels (at or above it when there is one).
const paint::Image* nearest_icon(const std::vector<paint::Image>& sizes, int want) {
    const paint::Image* best = nullptr;
    for (const paint::Image& i : sizes) {
        if (!best) best = &i;
        bool fits = i.width() >= want, best_fits = best->width() >= want;
        if ((fits && (!best_fits || i.width() < best->width())) ||
            (!fits && !best_fits && i.width() > best->width()))
            best = &i;
    }
    return best;
}

class Win32Window;

class Win32Loop final : public NativeLoop {
public:
    std::vector<Win32Window*> windows;
    std::shared_ptr<WakeEvent> wake_event = std::make_shared<WakeEvent>();
    std::array<HCURSOR, cursor_shape_count> cursors{
        LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_HAND), LoadCursorW(nullptr, IDC_IBEAM),
        hand_cursor(false), hand_cursor(true)};
    ~Win32Loop() override {
        for (std::size_t i = 3; i < cursors.size(); ++i)
            if (cursors[i] != LoadCursorW(nullptr, IDC_SIZEALL)) DestroyCursor(cursors[i]);
    }

    bool run_once(int timeout_ms) override;
    void flush_redraws() override;
    void wake() override { SetEvent(wake_event->handle); }
    std::function<void()> waker() override {
        std::weak_ptr<WakeEvent> weak = wake_event;
        return [weak] {
            if (auto e = weak.lock()) SetEvent(e->handle);
        };
    }
    bool pump();
};

std::unique_ptr<Win32Loop>& thread_loop() {
    return platform::thread_owned<std::unique_ptr<Win32Loop>>();
}

Modifiers current_modifiers() {
    Modifiers m;
    m.shift = GetKeyState(VK_SHIFT) & 0x8000;
    m.control = GetKeyState(VK_CONTROL) & 0x8000;
    m.alt = GetKeyState(VK_MENU) & 0x8000;
    m.meta = (GetKeyState(VK_LWIN) & 0x8000) || (GetKeyState(VK_RWIN) & 0x8000);
    return m;
}

Key named_key(WPARAM vk, bool shift) {
    switch (vk) {
    case VK_LEFT: return Key::left;
    case VK_RIGHT: return Key::right;
    case VK_UP: return Key::up;
    case VK_DOWN: return Key::down;
    case VK_HOME: return Key::home;
    case VK_END: return Key::end;
    case VK_PRIOR: return Key::page_up;
    case VK_NEXT: return Key::page_down;
    case VK_INSERT: return Key::insert;
    case VK_BACK: return Key::backspace;
    case VK_DELETE: return Key::delete_key;
    case VK_RETURN: return Key::enter;
    case VK_ESCAPE: return Key::escape;
    case VK_TAB: return shift ? Key::back_tab : Key::tab;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return Key::shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return Key::control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return Key::alt;
    default: return Key::none;
    }
}

std::string utf8_of(const wchar_t* text, int n) {
    int len = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(len, 0)), '\0');
    if (len > 0) WideCharToMultiByte(CP_UTF8, 0, text, n, out.data(), len, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(std::size_t(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), w.data(), n);
    return w;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

void register_class() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = nullptr; // WM_SETCURSOR chooses
        wc.hbrBackground = nullptr;
        wc.lpszClassName = window_class;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

class Win32Window final : public NativeWindow {
public:
    Win32Window(Win32Loop& loop, int width, int height) : loop_(loop), width_(width), height_(height) {
        size_back_buffer();
        register_class();
        hwnd_ = CreateWindowExW(0, window_class, L"", style_, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (hwnd_) {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            // The frame's size depends on the monitor the window opened on.
            dpi_ = window_dpi(hwnd_);
            RECT r{0, 0, width, height};
            adjust_window_rect(r, style_, dpi_);
            SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        back_.fill(paint::Color::rgb(0));
        loop.windows.push_back(this);
    }
    ~Win32Window() override {
        auto& ws = loop_.windows;
        ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
        if (hwnd_) {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
        for (HICON i : icons_)
            if (i) DestroyIcon(i);
    }
    bool valid() const { return hwnd_ != nullptr; }

    void show() override {
        ShowWindow(hwnd_, SW_SHOW);
        visible_ = true;
        request_full_redraw();
    }
    void hide() override {
        ShowWindow(hwnd_, SW_HIDE);
        visible_ = false;
    }
    bool visible() const override { return visible_; }
    void set_title(const std::string& title) override { SetWindowTextW(hwnd_, widen(title).c_str()); }
    void set_size_constraints(SizeF min, SizeF max) override {
        min_ = min;
        max_ = max;
    }
    void set_frameless(bool frameless) override {
        DWORD style = frameless ? frameless_style : framed_style;
        if (style == style_) return;
        style_ = style;
        SetWindowLongPtrW(hwnd_, GWL_STYLE, LONG_PTR(style_ | (visible_ ? WS_VISIBLE : 0)));
        // The client area keeps its size: the outer size follows the new frame.
        RECT r{0, 0, width_, height_};
        adjust_window_rect(r, style_, dpi_);
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    void set_icon(const std::vector<paint::Image>& sizes) override {
        // The big icon (task switcher) and the small one (title bar, task bar).
        std::array<HICON, 2> made{};
        if (!sizes.empty()) {
            made[0] = icon_of(*nearest_icon(sizes, GetSystemMetrics(SM_CXICON)));
            made[1] = icon_of(*nearest_icon(sizes, GetSystemMetrics(SM_CXSMICON)));
        }
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, LPARAM(made[0]));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, LPARAM(made[1]));
        // The window no longer uses the old ones.
        for (HICON i : icons_)
            if (i) DestroyIcon(i);
        icons_ = made;
    }
    void resize(int width, int height) override {
        width = std::max(1, width);
        height = std::max(1, height);
        RECT r{0, 0, width, height};
        adjust_window_rect(r, style_, dpi_);
        SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        apply_size(width, height);
    }
    SizeF size() const override { return {float(width_), float(height_)}; }
    float scale_factor() const override {
        float forced = scale_factor_override();
        return forced > 0 ? forced : float(dpi_) / float(base_dpi);
    }
    void set_cursor(CursorKind shape) override {
        cursor_ = shape;
        // Takes effect now when the pointer is over the client area.
        POINT p;
        if (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_) SetCursor(loop_.cursors[std::size_t(shape)]);
    }
    void request_redraw(const RectF& rect) override {
        RectF r = rect.snapped_out().intersected({0, 0, float(back_.width()), float(back_.height())});
        if (r.empty()) return;
        damage_ = damage_.united(r);
        // Drawn by the loop before it next waits; wake it if it is waiting now.
        loop_.wake();
    }
    std::uintptr_t native_handle() const override { return reinterpret_cast<std::uintptr_t>(hwnd_); }
    void* native_display() const override { return nullptr; }
    std::uint64_t frames_rendered() const override { return frames_; }
    const paint::Image& back_buffer() const override { return back_; }
    paint::PointF screen_origin() const override {
        POINT p{0, 0};
        ClientToScreen(hwnd_, &p);
        return {float(p.x), float(p.y)};
    }
    void post_close_request() override { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }
    void set_event_handler(EventHandler handler) override { on_event_ = std::move(handler); }
    void set_render_handler(RenderHandler handler) override { on_render_ = std::move(handler); }

    void set_clipboard_text(const std::string& text) override {
        if (!open_clipboard()) return;
        EmptyClipboard();
        std::wstring w = widen(text);
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
        if (mem) {
            auto* dst = static_cast<wchar_t*>(GlobalLock(mem));
            std::copy(w.begin(), w.end(), dst);
            dst[w.size()] = 0;
            GlobalUnlock(mem);
            // The clipboard owns the memory once it takes it.
            if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
        }
        CloseClipboard();
    }
    std::optional<std::string> clipboard_text() override {
        if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !open_clipboard()) return std::nullopt;
        std::optional<std::string> text;
        if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* src = static_cast<const wchar_t*>(GlobalLock(mem))) {
                text = utf8_of(src, int(wcslen(src)));
                GlobalUnlock(mem);
            }
        }
        CloseClipboard();
        return text;
    }

    void render_damage() {
        if (damage_.empty() || !visible_) return;
        RectF d = damage_;
        damage_ = {};
        if (on_render_) {
            auto painter = paint::create_image_painter(back_);
            painter->save();
            painter->clip_rect(d);
            on_render_(*painter, d);
            painter->restore();
            painter->flush();
        }
        ++frames_;
        HDC dc = GetDC(hwnd_);
        IntersectClipRect(dc, int(d.x), int(d.y), int(d.right()), int(d.bottom()));
        blit(dc);
        ReleaseDC(hwnd_, dc);
    }

    // The back buffer holds what the screens can show of the window: a window
    // made larger by another program (32767 x 32767 asked for 4 GB) shows its
    // top left, and the buffer shrinks again with the window.
    void size_back_buffer() {
        int screen_w = GetSystemMetrics(SM_CXVIRTUALSCREEN), screen_h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        if (screen_w <= 0 || screen_h <= 0) screen_w = screen_h = 8192;
        back_.resize(std::min(width_, screen_w), std::min(height_, screen_h));
    }
    // Copies the back buffer; the DC's clip limits what is copied.
    void blit(HDC dc) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = back_.width();
        bmi.bmiHeader.biHeight = -back_.height(); // top-down
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        // The paint DC clips to the invalid region: only that part is copied.
        SetDIBitsToDevice(dc, 0, 0, DWORD(back_.width()), DWORD(back_.height()), 0, 0, 0,
                          UINT(back_.height()), back_.data(), &bmi, DIB_RGB_COLORS);
        // Beyond the back buffer (a window larger than the screens) the window is black.
        HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        if (width_ > back_.width()) {
            RECT right{back_.width(), 0, width_, height_};
            FillRect(dc, &right, black);
        }
        if (height_ > back_.height()) {
            RECT below{0, back_.height(), back_.width(), height_};
            FillRect(dc, &below, black);
        }
    }

    void paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        // Exposed: the back buffer still holds the picture, unless there is none yet.
        if (frames_ == 0)
            request_full_redraw();
        else
            blit(dc);
        EndPaint(hwnd_, &ps);
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) {
        NativeEvent e;
        auto pointer = [&](PointerEventKind kind, PointerButton button) {
            e.kind = NativeEvent::Kind::pointer;
            e.pointer.kind = kind;
            e.pointer.button = button;
            e.pointer.position = {float(GET_X_LPARAM(lp)), float(GET_Y_LPARAM(lp))};
            e.pointer.modifiers = current_modifiers();
            e.pointer.time_ms = std::uint32_t(GetMessageTime());
            if (kind == PointerEventKind::press) {
                if (buttons_down_++ == 0) SetCapture(hwnd_);
            } else if (kind == PointerEventKind::release && buttons_down_ > 0) {
                if (--buttons_down_ == 0) ReleaseCapture();
            }
            emit(e);
            return LRESULT(0);
        };
        switch (msg) {
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_CLOSE:
            e.kind = NativeEvent::Kind::close_request;
            emit(e);
            return 0; // the toolkit decides whether the window goes
        case WM_SIZE:
            if (wp != SIZE_MINIMIZED) apply_size(LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI, or the user changed its scale:
            // the content follows, in the rectangle the system suggests. A
            // scale given by the program stays as it is.
            if (scale_factor_override() > 0) return 0;
            dpi_ = HIWORD(wp);
            e.kind = NativeEvent::Kind::scale_changed;
            emit(e);
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            request_full_redraw();
            return 0;
        }
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            auto outer = [this](float w, float h) {
                RECT r{0, 0, LONG(std::ceil(w)), LONG(std::ceil(h))};
                adjust_window_rect(r, style_, dpi_);
                return POINT{r.right - r.left, r.bottom - r.top};
            };
            // The minimum to whole pixels as a resize sizes the window, so that
            // a window sized to its minimum is not a pixel below it.
            if (min_.width > 0 || min_.height > 0)
                info->ptMinTrackSize = outer(std::round(min_.width), std::round(min_.height));
            if (max_.width > 0 || max_.height > 0)
                info->ptMaxTrackSize =
                    outer(max_.width > 0 ? max_.width : 32767, max_.height > 0 ? max_.height : 32767);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT) {
                SetCursor(loop_.cursors[std::size_t(cursor_)]);
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            if (!tracking_leave_) {
                TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
                TrackMouseEvent(&t);
                tracking_leave_ = true;
            }
            return pointer(PointerEventKind::move, PointerButton::none);
        case WM_MOUSELEAVE:
            tracking_leave_ = false;
            e.kind = NativeEvent::Kind::pointer;
            e.pointer.kind = PointerEventKind::leave;
            emit(e);
            return 0;
        case WM_LBUTTONDOWN: return pointer(PointerEventKind::press, PointerButton::left);
        case WM_LBUTTONUP: return pointer(PointerEventKind::release, PointerButton::left);
        case WM_RBUTTONDOWN: return pointer(PointerEventKind::press, PointerButton::right);
        case WM_RBUTTONUP: return pointer(PointerEventKind::release, PointerButton::right);
        case WM_MBUTTONDOWN: return pointer(PointerEventKind::press, PointerButton::middle);
        case WM_MBUTTONUP: return pointer(PointerEventKind::release, PointerButton::middle);
        case WM_CAPTURECHANGED:
            // Another window took the pointer while a button was held: the press
            // is abandoned, as when the window loses the keyboard focus.
            if (buttons_down_ > 0 && reinterpret_cast<HWND>(lp) != hwnd_) {
                buttons_down_ = 0;
                e.kind = NativeEvent::Kind::pointer;
                e.pointer.kind = PointerEventKind::cancel;
                emit(e);
            }
            buttons_down_ = 0;
            return 0;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ScreenToClient(hwnd_, &p);
            float notches = float(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA;
            e.kind = NativeEvent::Kind::wheel;
            e.wheel.position = {float(p.x), float(p.y)};
            e.wheel.modifiers = current_modifiers();
            if (msg == WM_MOUSEWHEEL)
                e.wheel.delta_y = notches * wheel_notch;
            else
                e.wheel.delta_x = notches * wheel_notch;
            emit(e);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            bool press = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
            Modifiers mods = current_modifiers();
            Key key = named_key(wp, mods.shift);
            e.kind = NativeEvent::Kind::key;
            e.key.kind = press ? KeyEventKind::press : KeyEventKind::release;
            e.key.modifiers = mods;
            e.key.repeat = press && (lp & (LPARAM(1) << 30));
            if (key != Key::none) {
                e.key.key = key;
                emit(e);
                return 0;
            }
            // With Control or Alt held the character message carries a control
            // code, so shortcuts take their letter or digit from the key itself.
            bool shortcut =
                (mods.control != mods.alt) && ((wp >= 'A' && wp <= 'Z') || (wp >= '0' && wp <= '9'));
            if (shortcut) {
                char c = char(wp);
                if (wp >= 'A' && wp <= 'Z' && !mods.shift) c = char(c - 'A' + 'a');
                e.key.key = Key::character;
                e.key.text = std::string(1, c);
                if (press) suppress_char_ = true;
                emit(e);
                return 0;
            }
            if (!press) {
                // The release of a typed character: its text came with WM_CHAR.
                e.key.key = Key::none;
                emit(e);
                return 0;
            }
            break; // TranslateMessage makes the WM_CHAR
        }
        case WM_CHAR:
        case WM_SYSCHAR: {
            wchar_t c = wchar_t(wp);
            if (suppress_char_) {
                suppress_char_ = false;
                return 0;
            }
            if (c >= 0xD800 && c < 0xDC00) {
                high_surrogate_ = c;
                return 0;
            }
            if (c < 0x20 || c == 0x7F) return 0; // named keys handle these
            wchar_t buf[2] = {c, 0};
            int n = 1;
            if (c >= 0xDC00 && c < 0xE000 && high_surrogate_) {
                buf[0] = high_surrogate_;
                buf[1] = c;
                n = 2;
            }
            high_surrogate_ = 0;
            e.kind = NativeEvent::Kind::key;
            e.key.kind = KeyEventKind::press;
            e.key.key = Key::character;
            e.key.text = utf8_of(buf, n);
            e.key.modifiers = current_modifiers();
            e.key.repeat = lp & (LPARAM(1) << 30);
            emit(e);
            return 0;
        }
        case WM_SETFOCUS:
            e.kind = NativeEvent::Kind::focus_in;
            emit(e);
            return 0;
        case WM_KILLFOCUS:
            e.kind = NativeEvent::Kind::focus_out;
            emit(e);
            return 0;
        default: break;
        }
        return DefWindowProcW(hwnd_, msg, wp, lp);
    }

private:
    // Another program may hold the clipboard open for a moment.
    bool open_clipboard() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (OpenClipboard(hwnd_)) return true;
            Sleep(10);
        }
        return false;
    }

    void apply_size(int width, int height) {
        width = std::max(1, width);
        height = std::max(1, height);
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        size_back_buffer();
        damage_ = {};
        request_full_redraw();
        NativeEvent e;
        e.kind = NativeEvent::Kind::resized;
        e.size = {float(width), float(height)};
        emit(e);
    }
    void emit(const NativeEvent& e) {
        if (on_event_) on_event_(e);
    }

    Win32Loop& loop_;
    DWORD style_ = framed_style;
    unsigned dpi_ = base_dpi;
    std::array<HICON, 2> icons_{}; // big, small
    HWND hwnd_ = nullptr;
    int width_ = 1, height_ = 1; // the client area's; the back buffer may be smaller
    paint::Image back_;
    RectF damage_;
    SizeF min_, max_;
    bool visible_ = false;
    bool tracking_leave_ = false;
    bool suppress_char_ = false;
    wchar_t high_surrogate_ = 0;
    int buttons_down_ = 0;
    CursorKind cursor_ = CursorKind::arrow;
    std::uint64_t frames_ = 0;
    EventHandler on_event_;
    RenderHandler on_render_;
};

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* w = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (w) return w->handle(msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Win32Loop::pump() {
    bool any = false;
    MSG msg;
    // Input the system makes is coalesced (one WM_MOUSEMOVE for many moves),
    // messages another program posts are not: a bounded share per round.
    // Whatever is left makes the next wait return at once.
    for (int handled = 0; handled < max_messages_per_round && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
         ++handled) {
        any = true;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return any;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return any;
}

void Win32Loop::flush_redraws() {
    auto list = windows;
    for (auto* w : list)
        if (std::find(windows.begin(), windows.end(), w) != windows.end()) w->render_damage();
}

bool Win32Loop::run_once(int timeout_ms) {
    // Draw first: the event loop's idle hooks have just settled the windows.
    // Messages read below are only dispatched; their effects are drawn on the
    // next call, after the loop has settled again.
    flush_redraws();
    DWORD r =
        MsgWaitForMultipleObjectsEx(1, &wake_event->handle, timeout_ms < 0 ? INFINITE : DWORD(timeout_ms),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    (void)r;
    pump();
    return true;
}

} // namespace

DoubleClickSettings double_click_settings() {
    // The system's rectangle is centred on the first press: half its size either way.
    DoubleClickSettings s;
    s.interval_ms = GetDoubleClickTime();
    s.distance = float(std::max(GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK))) / 2;
    return s;
}

Result<NativeLoop*> NativeLoop::current() {
    // Before any window exists: a window made earlier keeps the old awareness.
    make_process_dpi_aware();
    if (!thread_loop()) thread_loop() = std::make_unique<Win32Loop>();
    return static_cast<NativeLoop*>(thread_loop().get());
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(int width, int height) {
    auto loop = NativeLoop::current();
    if (!loop) return make_error(loop.error());
    auto w = std::make_unique<Win32Window>(*thread_loop(), std::max(1, width), std::max(1, height));
    if (!w->valid()) return make_error("CreateWindowExW failed with error " + std::to_string(GetLastError()));
    std::unique_ptr<NativeWindow> out = std::move(w);
    return out;
}

} // namespace larkspur::ui::native
