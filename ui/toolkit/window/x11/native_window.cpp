// Xlib behind NativeWindow and NativeLoop.
#include "ui/toolkit/window/native_window.h"

#include "ui/toolkit/tree/window_adapter.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <errno.h>
#include <xcb/xcb.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/thread_owned.h"

namespace larkspur::ui::native {
namespace {

using paint::RectF;
using paint::SizeF;

// One wheel notch, in logical pixels.
constexpr float wheel_notch = 40;
// Events handled in one round at most: however fast another client sends, the
// loop's posts, timers, quit and frames get their turn between rounds.
constexpr int max_events_per_round = 128;
// How long one round may read (and fold) events: a flood is read as fast as
// it comes, for a share of the round that leaves the rest to the loop.
constexpr auto read_time_per_round = std::chrono::milliseconds(20);

// The reading of one round: spent once its time is up (the clock is read
// every few hundred events; reading one takes well under a microsecond).
class ReadBudget {
public:
    bool spent() {
        if ((++reads_ & 255) != 0) return false;
        return std::chrono::steady_clock::now() >= end_;
    }

private:
    std::chrono::steady_clock::time_point end_ = std::chrono::steady_clock::now() + read_time_per_round;
    unsigned reads_ = 0;
};

// How long a paste waits for the clipboard's owner to answer (the window goes
// on meanwhile); a later answer is not pasted.
constexpr auto clipboard_answer_limit = std::chrono::milliseconds(2000);

// The pipe that wakes a waiting loop; shared with the wakers other threads
// hold, so its ends stay open as long as anyone may still write.
struct WakePipe {
    int read_fd = -1;
    int write_fd = -1;
    std::atomic<bool> pending{false};
    WakePipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read_fd = fds[0];
            write_fd = fds[1];
            fcntl(read_fd, F_SETFL, O_NONBLOCK);
            fcntl(write_fd, F_SETFL, O_NONBLOCK);
            fcntl(read_fd, F_SETFD, FD_CLOEXEC);
            fcntl(write_fd, F_SETFD, FD_CLOEXEC);
        }
    }
    ~WakePipe() {
        if (read_fd >= 0) close(read_fd);
        if (write_fd >= 0) close(write_fd);
    }
    void wake() {
        // One byte in the pipe is enough however many posts arrive.
        if (pending.exchange(true)) return;
        char c = 1;
        ssize_t n = write(write_fd, &c, 1);
        (void)n;
    }
    // The flag goes after the bytes: cleared first, a wake() between the two
    // would set it and have its byte read here, and every later wake() would
    // then find it set and write nothing, leaving the loop asleep for good.
    // Cleared last, a wake() in between only costs one spare round.
    void drain() {
        char buf[64];
        while (read(read_fd, buf, sizeof buf) > 0) {
        }
        pending.store(false);
    }
};

// A protocol error (a request on a window another client destroyed) is
// logged and the program goes on; Xlib's default handler would end it.
int log_x_error(Display* display, XErrorEvent* event) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    platform::write_stderr("[LarkspurNeo] X error ignored: " + std::string(text) + " (request " +
                           std::to_string(event->request_code) + "." + std::to_string(event->minor_code) +
                           ")\n");
    return 0;
}

// A lost connection (the server gone, the client killed) reaches this first;
// returning lets the connection's exit handler decide, instead of exit().
int on_io_error(Display*) {
    return 0;
}

// Process-wide, once, before the first connection: later handlers (the drop
// target's) pass other connections' errors on to these.
void install_x_error_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(log_x_error);
        XSetIOErrorHandler(on_io_error);
    });
}

// An event as XCB reads it, freed with its holder.
struct FreeEvent {
    void operator()(xcb_generic_event_t* e) const { std::free(e); }
};
using XcbEvent = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

class X11Window;

class X11Loop final : public NativeLoop {
public:
    Display* display = nullptr;
    // Set from inside whichever Xlib call met the lost connection; from then
    // on the connection is not read again and every window has been asked to close.
    bool connection_lost = false;
    bool loss_reported = false;
    Atom wm_protocols = 0, wm_delete = 0, net_wm_name = 0, utf8_string = 0;
    Atom clipboard = 0, targets = 0, text_atom = 0, clipboard_property = 0;
    // What this connection offers as the CLIPBOARD selection while one of its windows owns it.
    std::string clipboard_text;
    std::array<Cursor, cursor_shape_count> cursors{};
    std::vector<X11Window*> windows;
    std::shared_ptr<WakePipe> wake_pipe = std::make_shared<WakePipe>();
    std::vector<PollDescriptor> extra_fds; // the source's, this round
    // Kept between rounds, so that an idle round allocates nothing.
    std::vector<pollfd> polled;
    std::vector<X11Window*> drawn;
    // The connection's events are read through XCB, not Xlib: Xlib reads all
    // that the server has sent before it hands out one event, which under a
    // flood from another client never ends (the queue grew by gigabytes).
    // XCB reads one buffer at a time, and the loop decides how many.
    xcb_connection_t* xcb = nullptr;
    // Events read but not handled yet: the one after a run of folded moves,
    // and those that came while a paste waited for its answer. In order.
    std::deque<XcbEvent> held;

    explicit X11Loop(Display* d) : display(d) {
        XSetEventQueueOwner(d, XCBOwnsEventQueue);
        xcb = XGetXCBConnection(d);
        XSetIOErrorExitHandler(d, on_connection_lost, this);
        wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
        wm_delete = XInternAtom(d, "WM_DELETE_WINDOW", False);
        net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
        utf8_string = XInternAtom(d, "UTF8_STRING", False);
        clipboard = XInternAtom(d, "CLIPBOARD", False);
        targets = XInternAtom(d, "TARGETS", False);
        text_atom = XInternAtom(d, "TEXT", False);
        clipboard_property = XInternAtom(d, "LARKSPUR_CLIPBOARD", False);
        // The cursor theme's names first (its second name where themes differ),
        // then the core font's nearest shape.
        struct Choice {
            const char* name;
            const char* other_name;
            unsigned font_shape;
        };
        const Choice choices[cursor_shape_count] = {{"left_ptr", "default", XC_left_ptr},
                                                    {"hand2", "pointer", XC_hand2},
                                                    {"xterm", "text", XC_xterm},
                                                    {"grab", "openhand", XC_hand1},
                                                    {"grabbing", "closedhand", XC_fleur}};
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            cursors[i] = XcursorLibraryLoadCursor(d, choices[i].name);
            if (!cursors[i]) cursors[i] = XcursorLibraryLoadCursor(d, choices[i].other_name);
            if (!cursors[i]) cursors[i] = XCreateFontCursor(d, choices[i].font_shape);
        }
    }
    ~X11Loop() override {
        for (Cursor c : cursors)
            if (c) XFreeCursor(display, c);
        XCloseDisplay(display);
    }

    bool run_once(int timeout_ms) override;
    void flush_redraws() override;
    void wake() override { wake_pipe->wake(); }
    std::function<void()> waker() override {
        std::weak_ptr<WakePipe> weak = wake_pipe;
        return [weak] {
            if (auto p = weak.lock()) p->wake();
        };
    }

    X11Window* find(Window w);
    bool dispatch_pending();
    // The next event: a held one, else one XCB has queued, else (when `read`)
    // one from a single read of the connection; none when nothing is there.
    XcbEvent next_event(bool read);
    // Whether an event waits without reading the connection.
    bool events_waiting();
    void fold_repeats(XcbEvent& e, ReadBudget& budget);
    // The event in Xlib's form for the handlers (false: an error, logged, or a kind no handler takes).
    bool to_xevent(const xcb_generic_event_t& e, XEvent& out);
    // What arrived since: requests for the selection answered, answers to a
    // paste handed to their window, everything else held for the next round.
    void serve_selection_events();
    // The earliest moment a window's paste stops waiting, if one waits.
    std::optional<std::chrono::steady_clock::time_point> paste_deadline() const;
    void expire_pastes();
    void report_connection_loss();
    bool wait_without_display(int timeout_ms);

    static void on_connection_lost(Display*, void* self) {
        static_cast<X11Loop*>(self)->connection_lost = true;
    }
    // Answers another client's (or our own) request for the CLIPBOARD text.
    void serve_selection(const XSelectionRequestEvent& request);
};

std::unique_ptr<X11Loop>& thread_loop() {
    return platform::thread_owned<std::unique_ptr<X11Loop>>();
}

Modifiers modifiers_of(unsigned state) {
    Modifiers m;
    m.shift = state & ShiftMask;
    m.control = state & ControlMask;
    m.alt = state & Mod1Mask;
    m.meta = state & Mod4Mask;
    return m;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

Key named_key(KeySym k) {
    switch (k) {
    case XK_Left:
    case XK_KP_Left: return Key::left;
    case XK_Right:
    case XK_KP_Right: return Key::right;
    case XK_Up:
    case XK_KP_Up: return Key::up;
    case XK_Down:
    case XK_KP_Down: return Key::down;
    case XK_Home:
    case XK_KP_Home: return Key::home;
    case XK_End:
    case XK_KP_End: return Key::end;
    case XK_Page_Up:
    case XK_KP_Page_Up: return Key::page_up;
    case XK_Page_Down:
    case XK_KP_Page_Down: return Key::page_down;
    case XK_Insert:
    case XK_KP_Insert: return Key::insert;
    case XK_BackSpace: return Key::backspace;
    case XK_Delete:
    case XK_KP_Delete: return Key::delete_key;
    case XK_Return:
    case XK_KP_Enter: return Key::enter;
    case XK_Escape: return Key::escape;
    case XK_Tab: return Key::tab;
    case XK_ISO_Left_Tab: return Key::back_tab;
    case XK_Shift_L:
    case XK_Shift_R: return Key::shift;
    case XK_Control_L:
    case XK_Control_R: return Key::control;
    case XK_Alt_L:
    case XK_Alt_R: return Key::alt;
    default: return Key::none;
    }
}

// The text a key stands for: Latin-1 keysyms are their code point, and
// keysyms from 0x1000000 carry a Unicode code point.
std::string key_text(KeySym k) {
    std::string out;
    std::uint32_t cp = 0;
    if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF))
        cp = std::uint32_t(k);
    else if (k >= 0x1000100 && k <= 0x110FFFF)
        cp = std::uint32_t(k - 0x1000000);
    else if (k >= XK_KP_0 && k <= XK_KP_9)
        cp = std::uint32_t('0' + (k - XK_KP_0));
    else if (k == XK_KP_Decimal)
        cp = '.';
    else if (k == XK_KP_Add)
        cp = '+';
    else if (k == XK_KP_Subtract)
        cp = '-';
    if (cp) append_utf8(out, cp);
    return out;
}

class X11Window final : public NativeWindow {
public:
    X11Window(X11Loop& loop, int width, int height) : loop_(loop), width_(width), height_(height) {
        Display* d = loop.display;
        int screen = DefaultScreen(d);
        XSetWindowAttributes attrs{};
        attrs.background_pixmap = None;
        attrs.bit_gravity = NorthWestGravity;
        attrs.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                           ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                           LeaveWindowMask | FocusChangeMask;
        window_ = XCreateWindow(d, RootWindow(d, screen), 0, 0, unsigned(std::max(1, width)),
                                unsigned(std::max(1, height)), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixmap | CWBitGravity | CWEventMask, &attrs);
        XSetWMProtocols(d, window_, &loop.wm_delete, 1);
        set_class_hint(d);
        gc_ = XCreateGC(d, window_, 0, nullptr);
        XSetForeground(d, gc_, BlackPixel(d, screen));
        visual_ = DefaultVisual(d, screen);
        depth_ = DefaultDepth(d, screen);
        XDefineCursor(d, window_, loop.cursors[0]);
        size_back_buffer();
        back_.fill(paint::Color::rgb(0));
        loop.windows.push_back(this);
    }
    ~X11Window() override {
        auto& ws = loop_.windows;
        ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
        XFreeGC(loop_.display, gc_);
        if (!destroyed_) XDestroyWindow(loop_.display, window_);
        XFlush(loop_.display);
    }

    // Window managers and task bars group, match and place windows by their
    // class: the program's own name, and the same capitalised as the class.
    void set_class_hint(Display* d) {
        std::string name = program_invocation_short_name;
        if (name.empty()) name = "larkspur";
        std::string cls = name;
        if (cls[0] >= 'a' && cls[0] <= 'z') cls[0] = char(cls[0] - 'a' + 'A');
        XClassHint hint{name.data(), cls.data()};
        XSetClassHint(d, window_, &hint);
    }

    // The connection is gone: the window is, for the user, closed.
    void connection_lost() {
        visible_ = mapped_ = false;
        NativeEvent e;
        e.kind = NativeEvent::Kind::close_request;
        emit(e);
    }

    void show() override {
        XMapRaised(loop_.display, window_);
        visible_ = true;
        request_full_redraw();
        XFlush(loop_.display);
    }
    void hide() override {
        XUnmapWindow(loop_.display, window_);
        visible_ = false;
        XFlush(loop_.display);
    }
    bool visible() const override { return visible_; }
    void set_title(const std::string& title) override {
        XStoreName(loop_.display, window_, title.c_str());
        XChangeProperty(loop_.display, window_, loop_.net_wm_name, loop_.utf8_string, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XFlush(loop_.display);
    }
    void set_frameless(bool frameless) override {
        // The window manager's decoration hint: flags = decorations given, decorations = none or all.
        long hints[5] = {2, 0, frameless ? 0 : 1, 0, 0};
        Atom motif = XInternAtom(loop_.display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(loop_.display, window_, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
        XFlush(loop_.display);
    }
    void set_icon(const std::vector<paint::Image>& sizes) override {
        Atom net_wm_icon = XInternAtom(loop_.display, "_NET_WM_ICON", False);
        if (sizes.empty()) {
            XDeleteProperty(loop_.display, window_, net_wm_icon);
            XFlush(loop_.display);
            return;
        }
        // Width, height, then the rows of straight ARGB, one long per value
        // (format 32 is carried in longs, whatever their size).
        std::vector<unsigned long> data;
        for (const paint::Image& image : sizes) {
            data.push_back((unsigned long)image.width());
            data.push_back((unsigned long)image.height());
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    paint::Color c = image.pixel(x, y);
                    data.push_back((unsigned long)c.a << 24 | (unsigned long)c.r << 16 |
                                   (unsigned long)c.g << 8 | (unsigned long)c.b);
                }
        }
        XChangeProperty(loop_.display, window_, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data.data()), int(data.size()));
        XFlush(loop_.display);
    }
    void set_size_constraints(SizeF min, SizeF max) override {
        XSizeHints* hints = XAllocSizeHints();
        if (min.width > 0 || min.height > 0) {
            // To whole pixels as resize() sizes the window, so that a window
            // sized to its minimum is not a pixel below it.
            hints->flags |= PMinSize;
            hints->min_width = int(std::lround(std::max(0.0f, min.width)));
            hints->min_height = int(std::lround(std::max(0.0f, min.height)));
        }
        if (max.width > 0 || max.height > 0) {
            hints->flags |= PMaxSize;
            hints->max_width = max.width > 0 ? int(std::floor(max.width)) : 32767;
            hints->max_height = max.height > 0 ? int(std::floor(max.height)) : 32767;
        }
        XSetWMNormalHints(loop_.display, window_, hints);
        XFree(hints);
    }
    void resize(int width, int height) override {
        width = std::max(1, width);
        height = std::max(1, height);
        XResizeWindow(loop_.display, window_, unsigned(width), unsigned(height));
        apply_size(width, height);
        XFlush(loop_.display);
    }
    SizeF size() const override { return {float(width_), float(height_)}; }
    float scale_factor() const override {
        float forced = scale_factor_override();
        return forced > 0 ? forced : 1.0f;
    }
    void set_cursor(CursorKind shape) override {
        if (shape == cursor_) return;
        cursor_ = shape;
        XDefineCursor(loop_.display, window_, loop_.cursors[std::size_t(shape)]);
        XFlush(loop_.display);
    }
    void request_redraw(const RectF& rect) override {
        RectF r = rect.snapped_out().intersected({0, 0, float(back_.width()), float(back_.height())});
        if (r.empty()) return;
        damage_ = damage_.united(r);
        // A post from this thread may be waiting in run_once(); make it look.
        loop_.wake_pipe->wake();
    }
    std::uintptr_t native_handle() const override { return std::uintptr_t(window_); }
    void* native_display() const override { return loop_.display; }
    std::uint64_t frames_rendered() const override { return frames_; }
    const paint::Image& back_buffer() const override { return back_; }
    paint::PointF screen_origin() const override {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(loop_.display, window_, DefaultRootWindow(loop_.display), 0, 0, &x, &y, &child);
        return {float(x), float(y)};
    }
    void post_close_request() override {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window_;
        ev.xclient.message_type = loop_.wm_protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(loop_.wm_delete);
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(loop_.display, window_, False, NoEventMask, &ev);
        XFlush(loop_.display);
    }
    void set_event_handler(EventHandler handler) override { on_event_ = std::move(handler); }
    void set_render_handler(RenderHandler handler) override { on_render_ = std::move(handler); }

    void set_clipboard_text(const std::string& text) override {
        loop_.clipboard_text = text;
        XSetSelectionOwner(loop_.display, loop_.clipboard, window_, CurrentTime);
        XFlush(loop_.display);
    }
    std::optional<std::string> clipboard_text() override {
        // The same request, waited for here: a second at most, answering
        // requests made to us meanwhile and keeping every other event for the loop.
        std::optional<std::optional<std::string>> answer;
        request_clipboard_text([&answer](std::optional<std::string> text) { answer = std::move(text); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (!answer && !loop_.connection_lost && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{ConnectionNumber(loop_.display), POLLIN, 0};
            poll(&fd, 1, 10);
            loop_.serve_selection_events();
        }
        paste_reply_ = {}; // it holds this frame's answer
        return answer ? *answer : std::nullopt;
    }
    void request_clipboard_text(std::function<void(std::optional<std::string>)> reply) override {
        Display* d = loop_.display;
        if (loop_.connection_lost) return reply(std::nullopt);
        Window owner = XGetSelectionOwner(d, loop_.clipboard);
        if (owner == None) return reply(std::nullopt);
        if (loop_.find(owner)) return reply(loop_.clipboard_text);
        // Asked, not waited for: the answer comes as a SelectionNotify among the
        // window's other events, and an owner that never answers costs nothing
        // but this request.
        XDeleteProperty(d, window_, loop_.clipboard_property);
        XConvertSelection(d, loop_.clipboard, loop_.utf8_string, loop_.clipboard_property, window_,
                          CurrentTime);
        XFlush(d);
        paste_reply_ = std::move(reply);
        paste_deadline_ = std::chrono::steady_clock::now() + clipboard_answer_limit;
    }
    std::optional<std::chrono::steady_clock::time_point> paste_deadline() const {
        if (!paste_reply_) return std::nullopt;
        return paste_deadline_;
    }
    void expire_paste(std::chrono::steady_clock::time_point now) {
        if (paste_reply_ && now >= paste_deadline_) paste_reply_ = {};
    }

    Window id() const { return window_; }

    void render_damage() {
        if (!damage_.empty() && visible_) {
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
            blit(d);
        }
        // What the server asked to see again since the last round, copied once
        // however many exposures came.
        if (!exposed_.empty()) blit(std::exchange(exposed_, RectF{}));
    }

    void blit(const RectF& r) {
        if (!mapped_) return;
        RectF c = r.snapped_out().intersected({0, 0, float(back_.width()), float(back_.height())});
        if (!c.empty()) {
            XImage* img = XCreateImage(loop_.display, visual_, unsigned(depth_), ZPixmap, 0,
                                       reinterpret_cast<char*>(back_.data()), unsigned(back_.width()),
                                       unsigned(back_.height()), 32, back_.stride_bytes());
            if (!img) return;
            XPutImage(loop_.display, window_, gc_, img, int(c.x), int(c.y), int(c.x), int(c.y),
                      unsigned(c.width), unsigned(c.height));
            img->data = nullptr; // the pixels are the back buffer's
            XDestroyImage(img);
        }
        // Beyond the back buffer (a window larger than the screen) the window is black.
        RectF whole = r.snapped_out().intersected({0, 0, float(width_), float(height_)});
        const float bw = float(back_.width()), bh = float(back_.height());
        if (whole.right() > bw)
            XFillRectangle(loop_.display, window_, gc_, int(std::max(whole.x, bw)), int(whole.y),
                           unsigned(whole.right() - std::max(whole.x, bw)), unsigned(whole.height));
        if (whole.bottom() > bh && whole.x < bw)
            XFillRectangle(loop_.display, window_, gc_, int(whole.x), int(std::max(whole.y, bh)),
                           unsigned(std::min(whole.right(), bw) - whole.x),
                           unsigned(whole.bottom() - std::max(whole.y, bh)));
        XFlush(loop_.display);
    }

    void handle(XEvent& ev) {
        NativeEvent e;
        switch (ev.type) {
        case Expose:
            // The back buffer still holds the picture: copy, do not redraw.
            if (frames_ == 0)
                request_full_redraw();
            else
                expose({float(ev.xexpose.x), float(ev.xexpose.y), float(ev.xexpose.width),
                        float(ev.xexpose.height)});
            return;
        case MapNotify:
            mapped_ = true;
            if (frames_ == 0)
                request_full_redraw();
            else
                expose({0, 0, size().width, size().height});
            return;
        case UnmapNotify: mapped_ = false; return;
        case ConfigureNotify: apply_size(ev.xconfigure.width, ev.xconfigure.height); return;
        case SelectionNotify: {
            if (ev.xselection.selection != loop_.clipboard || !paste_reply_) return;
            auto reply = std::exchange(paste_reply_, {});
            std::optional<std::string> text;
            if (ev.xselection.property != None) text = read_text_property(ev.xselection.property);
            reply(std::move(text));
            return;
        }
        case DestroyNotify:
            // Another client destroyed the window (xdotool windowclose, a
            // window manager's force-close): as good as a close request.
            if (ev.xdestroywindow.window != window_ || destroyed_) return;
            destroyed_ = true;
            visible_ = mapped_ = false;
            e.kind = NativeEvent::Kind::close_request;
            emit(e);
            return;
        case ClientMessage:
            if (ev.xclient.message_type == loop_.wm_protocols &&
                Atom(ev.xclient.data.l[0]) == loop_.wm_delete) {
                e.kind = NativeEvent::Kind::close_request;
                emit(e);
            }
            return;
        case MotionNotify:
            e.kind = NativeEvent::Kind::pointer;
            e.pointer.kind = PointerEventKind::move;
            e.pointer.position = {float(ev.xmotion.x), float(ev.xmotion.y)};
            e.pointer.modifiers = modifiers_of(ev.xmotion.state);
            emit(e);
            return;
        case ButtonPress:
        case ButtonRelease: {
            unsigned b = ev.xbutton.button;
            paint::PointF at{float(ev.xbutton.x), float(ev.xbutton.y)};
            Modifiers mods = modifiers_of(ev.xbutton.state);
            if (b >= 4 && b <= 7) {
                if (ev.type == ButtonRelease) return;
                e.kind = NativeEvent::Kind::wheel;
                e.wheel.position = at;
                e.wheel.modifiers = mods;
                e.wheel.delta_y = b == 4 ? wheel_notch : b == 5 ? -wheel_notch : 0.0f;
                e.wheel.delta_x = b == 6 ? -wheel_notch : b == 7 ? wheel_notch : 0.0f;
            } else {
                e.kind = NativeEvent::Kind::pointer;
                e.pointer.kind = ev.type == ButtonPress ? PointerEventKind::press : PointerEventKind::release;
                e.pointer.position = at;
                e.pointer.modifiers = mods;
                e.pointer.time_ms = std::uint32_t(ev.xbutton.time);
                e.pointer.button = b == 1   ? PointerButton::left
                                   : b == 2 ? PointerButton::middle
                                   : b == 3 ? PointerButton::right
                                            : PointerButton::none;
                if (e.pointer.button == PointerButton::none) return;
            }
            emit(e);
            return;
        }
        case LeaveNotify:
            if (ev.xcrossing.mode != NotifyNormal) return;
            e.kind = NativeEvent::Kind::pointer;
            e.pointer.kind = PointerEventKind::leave;
            e.pointer.position = {float(ev.xcrossing.x), float(ev.xcrossing.y)};
            emit(e);
            return;
        case KeyPress:
        case KeyRelease: {
            KeySym sym = NoSymbol;
            char buf[32];
            XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
            e.kind = NativeEvent::Kind::key;
            e.key.kind = ev.type == KeyPress ? KeyEventKind::press : KeyEventKind::release;
            e.key.modifiers = modifiers_of(ev.xkey.state);
            e.key.key = named_key(sym);
            if (e.key.key == Key::none) {
                e.key.text = key_text(sym);
                if (!e.key.text.empty()) e.key.key = Key::character;
            }
            // An auto-repeated press comes right after a release of the same key at the same time.
            if (ev.type == KeyPress && last_release_time_ == ev.xkey.time &&
                last_release_code_ == ev.xkey.keycode)
                e.key.repeat = true;
            if (ev.type == KeyRelease) {
                last_release_time_ = ev.xkey.time;
                last_release_code_ = ev.xkey.keycode;
            }
            emit(e);
            return;
        }
        case FocusIn:
        case FocusOut:
            if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab ||
                ev.xfocus.detail == NotifyPointer)
                return;
            e.kind = ev.type == FocusIn ? NativeEvent::Kind::focus_in : NativeEvent::Kind::focus_out;
            emit(e);
            return;
        default: return;
        }
    }

private:
    std::optional<std::string> read_text_property(Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(loop_.display, window_, property, 0, 1 << 20, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success)
            return std::nullopt;
        std::optional<std::string> text;
        // Large transfers come in pieces (INCR); a preset name never needs them.
        if (data && format == 8 && (type == loop_.utf8_string || type == loop_.text_atom))
            text = std::string(reinterpret_cast<char*>(data), count);
        if (data && format == 8 && type == XA_STRING) {
            // STRING is Latin-1: each byte its own code point.
            text.emplace();
            for (unsigned long i = 0; i < count; ++i) append_utf8(*text, data[i]);
        }
        if (data) XFree(data);
        return text;
    }

    // The back buffer holds what a screen can show of the window: a window made
    // larger from outside (32767 x 32767 asked for 4 GB) shows its top left,
    // and the buffer shrinks again with the window.
    void size_back_buffer() {
        Window root = 0;
        int x = 0, y = 0;
        unsigned screen_w = 0, screen_h = 0, border = 0, depth = 0;
        if (!XGetGeometry(loop_.display, DefaultRootWindow(loop_.display), &root, &x, &y, &screen_w,
                          &screen_h, &border, &depth) ||
            screen_w == 0 || screen_h == 0)
            screen_w = screen_h = 8192;
        back_.resize(std::min(width_, int(std::min(screen_w, 32767u))),
                     std::min(height_, int(std::min(screen_h, 32767u))));
    }
    void expose(const RectF& r) { exposed_ = exposed_.united(r); }

    void apply_size(int width, int height) {
        width = std::max(1, width);
        height = std::max(1, height);
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        size_back_buffer();
        damage_ = {};
        exposed_ = {};
        request_full_redraw();
        NativeEvent e;
        e.kind = NativeEvent::Kind::resized;
        e.size = {float(width), float(height)};
        emit(e);
    }
    void emit(const NativeEvent& e) {
        if (on_event_) on_event_(e);
    }

    X11Loop& loop_;
    Window window_ = 0;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    int width_ = 1, height_ = 1; // the window's; the back buffer may be smaller
    paint::Image back_;
    RectF damage_;
    RectF exposed_; // to copy from the back buffer again
    std::function<void(std::optional<std::string>)> paste_reply_;
    std::chrono::steady_clock::time_point paste_deadline_;
    bool visible_ = false;
    bool mapped_ = false;
    bool destroyed_ = false; // by another client: the id is no longer ours
    CursorKind cursor_ = CursorKind::arrow;
    std::uint64_t frames_ = 0;
    Time last_release_time_ = 0;
    unsigned last_release_code_ = 0;
    EventHandler on_event_;
    RenderHandler on_render_;
};

X11Window* X11Loop::find(Window w) {
    for (auto* win : windows)
        if (win->id() == w) return win;
    return nullptr;
}

void X11Loop::report_connection_loss() {
    if (loss_reported) return;
    loss_reported = true;
    platform::write_stderr("[LarkspurNeo] the connection to the X server was lost; closing the editor\n");
    // A close handler may destroy windows: walk a copy.
    auto list = windows;
    for (auto* w : list)
        if (std::find(windows.begin(), windows.end(), w) != windows.end()) w->connection_lost();
}

// After the loss the loop still serves posts and its source, never the display.
bool X11Loop::wait_without_display(int timeout_ms) {
    std::vector<pollfd> fds = {{wake_pipe->read_fd, POLLIN, 0}};
    extra_fds.clear();
    if (source_) source_->prepare(extra_fds, timeout_ms);
    for (const auto& d : extra_fds) fds.push_back({d.fd, short(d.events), 0});
    int n = poll(fds.data(), nfds_t(fds.size()), timeout_ms);
    if (n > 0 && (fds[0].revents & POLLIN)) wake_pipe->drain();
    if (source_) {
        for (std::size_t i = 0; i < extra_fds.size(); ++i)
            extra_fds[i].revents = n > 0 ? static_cast<unsigned short>(fds[1 + i].revents) : 0;
        source_->dispatch(extra_fds);
    }
    return false;
}

// An event of the wire's kind T.
template <class T> const T& event_as(const xcb_generic_event_t& e) {
    return reinterpret_cast<const T&>(e);
}

// Keys, buttons and moves share one layout on the wire and nearly one in Xlib.
template <class X> void fill_input(X& x, const xcb_key_press_event_t& i) {
    x.window = i.event;
    x.root = i.root;
    x.subwindow = i.child;
    x.time = i.time;
    x.x = i.event_x;
    x.y = i.event_y;
    x.x_root = i.root_x;
    x.y_root = i.root_y;
    x.state = i.state;
    x.same_screen = i.same_screen;
}

XcbEvent X11Loop::next_event(bool read) {
    if (!held.empty()) {
        XcbEvent e = std::move(held.front());
        held.pop_front();
        return e;
    }
    if (connection_lost) return nullptr;
    XcbEvent e(read ? xcb_poll_for_event(xcb) : xcb_poll_for_queued_event(xcb));
    if (!e && xcb_connection_has_error(xcb)) connection_lost = true;
    return e;
}

bool X11Loop::events_waiting() {
    if (!held.empty()) return true;
    if (connection_lost) return false;
    XcbEvent e(xcb_poll_for_queued_event(xcb));
    if (!e) return false;
    held.push_back(std::move(e));
    return true;
}

bool X11Loop::dispatch_pending() {
    bool any = false;
    // A bounded share per round: a client flooding the window with events
    // must not keep the loop from its posts (a close, a quit) and its frames.
    ReadBudget budget;
    for (int handled = 0; handled < max_events_per_round && !budget.spent();) {
        XcbEvent e = next_event(true);
        if (!e) break;
        any = true;
        fold_repeats(e, budget);
        XEvent ev{};
        if (!to_xevent(*e, ev)) continue;
        ++handled;
        if (ev.type == SelectionRequest) {
            serve_selection(ev.xselectionrequest);
            continue;
        }
        if (X11Window* w = find(ev.xany.window)) w->handle(ev);
    }
    return any;
}

// Only the newest of a run of pointer moves (with the same buttons and keys
// held) and of a run of size changes matters: `e` becomes the last of those
// that came right behind it, and the run is handled once instead of once per
// event. The first event that ends the run is held for the next turn.
void X11Loop::fold_repeats(XcbEvent& e, ReadBudget& budget) {
    const std::uint8_t type = e->response_type & 0x7F;
    if (type != XCB_MOTION_NOTIFY && type != XCB_CONFIGURE_NOTIFY) return;
    auto same_run = [type](const xcb_generic_event_t& a, const xcb_generic_event_t& b) {
        if ((b.response_type & 0x7F) != type) return false;
        if (type == XCB_MOTION_NOTIFY) {
            const auto& m = event_as<xcb_motion_notify_event_t>(a);
            const auto& n = event_as<xcb_motion_notify_event_t>(b);
            return m.event == n.event && m.state == n.state;
        }
        return event_as<xcb_configure_notify_event_t>(a).window ==
               event_as<xcb_configure_notify_event_t>(b).window;
    };
    while (!budget.spent()) {
        XcbEvent next = next_event(true);
        if (!next) return;
        if (!same_run(*e, *next)) {
            held.push_front(std::move(next));
            return;
        }
        e = std::move(next);
    }
}

bool X11Loop::to_xevent(const xcb_generic_event_t& e, XEvent& out) {
    const std::uint8_t type = e.response_type & 0x7F;
    if (type == 0) {
        // An error of a request that had no reply: logged as Xlib would.
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(e);
        XErrorEvent x{};
        x.type = 0;
        x.display = display;
        x.resourceid = error.resource_id;
        x.serial = error.sequence;
        x.error_code = error.error_code;
        x.request_code = error.major_code;
        x.minor_code = std::uint8_t(error.minor_code);
        log_x_error(display, &x);
        return false;
    }
    out.xany.type = type;
    out.xany.send_event = (e.response_type & 0x80) != 0;
    out.xany.display = display;
    out.xany.serial = e.sequence;
    switch (type) {
    case KeyPress:
    case KeyRelease:
        fill_input(out.xkey, event_as<xcb_key_press_event_t>(e));
        out.xkey.keycode = event_as<xcb_key_press_event_t>(e).detail;
        return true;
    case ButtonPress:
    case ButtonRelease:
        fill_input(out.xbutton, event_as<xcb_key_press_event_t>(e));
        out.xbutton.button = event_as<xcb_key_press_event_t>(e).detail;
        return true;
    case MotionNotify:
        fill_input(out.xmotion, event_as<xcb_key_press_event_t>(e));
        out.xmotion.is_hint = char(event_as<xcb_key_press_event_t>(e).detail);
        return true;
    case EnterNotify:
    case LeaveNotify: {
        const auto* i = &event_as<xcb_enter_notify_event_t>(e);
        XCrossingEvent& c = out.xcrossing;
        c.window = i->event;
        c.root = i->root;
        c.subwindow = i->child;
        c.time = i->time;
        c.x = i->event_x;
        c.y = i->event_y;
        c.x_root = i->root_x;
        c.y_root = i->root_y;
        c.mode = i->mode;
        c.detail = i->detail;
        c.same_screen = (i->same_screen_focus & 2) != 0;
        c.focus = (i->same_screen_focus & 1) != 0;
        c.state = i->state;
        return true;
    }
    case FocusIn:
    case FocusOut: {
        const auto* i = &event_as<xcb_focus_in_event_t>(e);
        out.xfocus.window = i->event;
        out.xfocus.mode = i->mode;
        out.xfocus.detail = i->detail;
        return true;
    }
    case Expose: {
        const auto* i = &event_as<xcb_expose_event_t>(e);
        out.xexpose.window = i->window;
        out.xexpose.x = i->x;
        out.xexpose.y = i->y;
        out.xexpose.width = i->width;
        out.xexpose.height = i->height;
        out.xexpose.count = i->count;
        return true;
    }
    case DestroyNotify: {
        const auto* i = &event_as<xcb_destroy_notify_event_t>(e);
        out.xdestroywindow.event = i->event;
        out.xdestroywindow.window = i->window;
        return true;
    }
    case UnmapNotify: {
        const auto* i = &event_as<xcb_unmap_notify_event_t>(e);
        out.xunmap.event = i->event;
        out.xunmap.window = i->window;
        out.xunmap.from_configure = i->from_configure;
        return true;
    }
    case MapNotify: {
        const auto* i = &event_as<xcb_map_notify_event_t>(e);
        out.xmap.event = i->event;
        out.xmap.window = i->window;
        out.xmap.override_redirect = i->override_redirect;
        return true;
    }
    case ConfigureNotify: {
        const auto* i = &event_as<xcb_configure_notify_event_t>(e);
        XConfigureEvent& c = out.xconfigure;
        c.event = i->event;
        c.window = i->window;
        c.above = i->above_sibling;
        c.x = i->x;
        c.y = i->y;
        c.width = i->width;
        c.height = i->height;
        c.border_width = i->border_width;
        c.override_redirect = i->override_redirect;
        return true;
    }
    case ClientMessage: {
        const auto* i = &event_as<xcb_client_message_event_t>(e);
        out.xclient.window = i->window;
        out.xclient.message_type = i->type;
        out.xclient.format = i->format;
        for (int k = 0; k < 5; ++k) out.xclient.data.l[k] = long(i->data.data32[k]);
        return true;
    }
    case SelectionRequest: {
        const auto* i = &event_as<xcb_selection_request_event_t>(e);
        XSelectionRequestEvent& r = out.xselectionrequest;
        r.owner = i->owner;
        r.requestor = i->requestor;
        r.selection = i->selection;
        r.target = i->target;
        r.property = i->property;
        r.time = i->time;
        return true;
    }
    case SelectionNotify: {
        const auto* i = &event_as<xcb_selection_notify_event_t>(e);
        XSelectionEvent& n = out.xselection;
        n.requestor = i->requestor;
        n.selection = i->selection;
        n.target = i->target;
        n.property = i->property;
        n.time = i->time;
        return true;
    }
    default: return false;
    }
}

void X11Loop::serve_selection_events() {
    for (ReadBudget budget; !budget.spent() && !connection_lost;) {
        XcbEvent e(xcb_poll_for_event(xcb));
        if (!e) {
            if (xcb_connection_has_error(xcb)) connection_lost = true;
            return;
        }
        const std::uint8_t type = e->response_type & 0x7F;
        XEvent ev{};
        if ((type == SelectionRequest || type == SelectionNotify) && to_xevent(*e, ev)) {
            if (type == SelectionRequest)
                serve_selection(ev.xselectionrequest);
            else if (X11Window* w = find(ev.xany.window))
                w->handle(ev);
            continue;
        }
        held.push_back(std::move(e));
    }
}

std::optional<std::chrono::steady_clock::time_point> X11Loop::paste_deadline() const {
    std::optional<std::chrono::steady_clock::time_point> first;
    for (auto* w : windows)
        if (auto d = w->paste_deadline(); d && (!first || *d < *first)) first = d;
    return first;
}

void X11Loop::expire_pastes() {
    const auto now = std::chrono::steady_clock::now();
    for (auto* w : windows) w->expire_paste(now);
}

void X11Loop::serve_selection(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Old clients name no property: the target names it then.
    Atom property = request.property != None ? request.property : request.target;
    bool ours = request.selection == clipboard && find(request.owner) != nullptr &&
                XGetSelectionOwner(display, clipboard) == request.owner;
    if (ours && request.target == targets) {
        Atom offered[] = {targets, utf8_string, XA_STRING, text_atom};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 4);
        reply.property = property;
    } else if (ours && (request.target == utf8_string || request.target == XA_STRING ||
                        request.target == text_atom)) {
        Atom type = request.target == text_atom ? utf8_string : request.target;
        XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clipboard_text.data()),
                        int(clipboard_text.size()));
        reply.property = property;
    }
    XEvent ev{};
    ev.xselection = reply;
    XSendEvent(display, request.requestor, False, NoEventMask, &ev);
    XFlush(display);
}

void X11Loop::flush_redraws() {
    // A render may cause more damage of another window; a copy of the list
    // survives windows closing from a handler.
    drawn.assign(windows.begin(), windows.end());
    for (auto* w : drawn)
        if (std::find(windows.begin(), windows.end(), w) != windows.end()) w->render_damage();
}

bool X11Loop::run_once(int timeout_ms) {
    // Draw first: the event loop's idle hooks have just settled the windows.
    // Events read below are only dispatched; their effects are drawn on the
    // next call, after the loop has settled again.
    if (connection_lost) {
        report_connection_loss();
        return wait_without_display(timeout_ms);
    }
    flush_redraws();
    XFlush(display);
    const bool queued = connection_lost || events_waiting();
    if (queued) timeout_ms = 0;
    if (auto deadline = paste_deadline()) {
        // Wake in time to give up on a clipboard owner that does not answer.
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        int ms = int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
        if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
    }
    std::vector<pollfd>& fds = polled;
    fds.assign({{ConnectionNumber(display), POLLIN, 0}, {wake_pipe->read_fd, POLLIN, 0}});
    extra_fds.clear();
    if (source_) source_->prepare(extra_fds, timeout_ms);
    for (const auto& d : extra_fds) fds.push_back({d.fd, short(d.events), 0});
    int n = poll(fds.data(), nfds_t(fds.size()), timeout_ms);
    if (n > 0 && (fds[1].revents & POLLIN)) wake_pipe->drain();
    if (n > 0 && (fds[0].revents & (POLLERR | POLLHUP))) {
        // The server hung up without an Xlib call noticing yet.
        connection_lost = true;
    }
    // Nothing was queued and nothing has come: asking the connection again
    // would only be one more read that finds nothing (most rounds, the
    // timers' own).
    if (queued || (n > 0 && (fds[0].revents & POLLIN))) dispatch_pending();
    expire_pastes();
    if (connection_lost) report_connection_loss();
    if (source_) {
        for (std::size_t i = 0; i < extra_fds.size(); ++i)
            extra_fds[i].revents = n > 0 ? static_cast<unsigned short>(fds[2 + i].revents) : 0;
        source_->dispatch(extra_fds);
    }
    return true;
}

} // namespace

DoubleClickSettings double_click_settings() {
    return {};
}

Result<NativeLoop*> NativeLoop::current() {
    if (!thread_loop()) {
        install_x_error_handlers();
        // An X server resets itself when its last client leaves and refuses
        // connections meanwhile: a refused connection is tried again for a while.
        Display* d = XOpenDisplay(nullptr);
        for (int attempt = 0; !d && attempt < 20 && XDisplayName(nullptr)[0] != '\0'; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            d = XOpenDisplay(nullptr);
        }
        if (!d) {
            const char* name = XDisplayName(nullptr);
            return make_error(std::string("cannot open X display \"") + (name ? name : "") + "\"");
        }
        thread_loop() = std::make_unique<X11Loop>(d);
    }
    return static_cast<NativeLoop*>(thread_loop().get());
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(int width, int height) {
    auto loop = NativeLoop::current();
    if (!loop) return make_error(loop.error());
    std::unique_ptr<NativeWindow> w =
        std::make_unique<X11Window>(*thread_loop(), std::max(1, width), std::max(1, height));
    return w;
}

} // namespace larkspur::ui::native
