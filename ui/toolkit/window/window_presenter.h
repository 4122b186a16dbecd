// What a real window adapter (X11, Win32) shares: after every round of the
// event loop it settles the window, works out what changed and hands that
// region to the backend; when the backend draws a frame it renders the damaged
// part of the item tree. An idle window draws nothing. UI thread only.
//
// What changed comes from the items' trackers (ItemRenderer), not from
// UiWindow::request_redraw(), which is cleared and otherwise ignored. The
// backend keeps one rectangle of damage; the presenter remembers the short
// list it asked for, so that a frame draws those rectangles and not all that
// lies between them.
#pragma once

#include <functional>
#include <string>

#include "ui/toolkit/layout/layout_info.h"
#include "ui/toolkit/render/item_renderer.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

class WindowPresenter {
public:
    struct Backend {
        // Region of window pixels to draw at the next frame.
        std::function<void(const paint::RectF&)> request_damage;
        // The root's layout limits changed (0 or less: none).
        std::function<void(paint::SizeF min, paint::SizeF max)> apply_size_constraints;
    };

    WindowPresenter(WindowAdapter& adapter, Backend backend);
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // The idle step: settle the window, apply its title and size limits,
    // request what changed.
    void settle();
    // A frame: draws `damage` (and anything changed that settle() did not see yet).
    void render(paint::Painter& painter, const paint::RectF& damage);

    ItemRenderer& renderer() { return renderer_; }

private:
    // Hears when a property that the last reading of the window settings
    // (title, frame, icon, the root's size limits) read changes.
    class SettingsWatch final : public Dependent {
    public:
        void mark_dirty() override { dirty = true; }
        bool dirty = true;
    };

    WindowAdapter& adapter_;
    Backend backend_;
    ItemRenderer renderer_;
    int idle_hook_ = 0;
    std::string title_;
    bool title_set_ = false;
    bool frameless_ = false; // what the window was made with
    std::string icon_;
    paint::Color icon_color_;
    bool icon_set_ = false;
    paint::SizeF min_{-1, -1}, max_{-1, -1};
    SettingsWatch settings_watch_;
    const Component* settled_root_ = nullptr;
    paint::DamageRegion asked_; // requested since the last frame, tree coordinates
};

} // namespace larkspur::ui
