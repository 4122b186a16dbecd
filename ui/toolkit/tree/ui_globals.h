// UiGlobals: one per window tree, shared (counted without atomics) by the
// root component and every sub-component instance it makes. Holds the window
// adapter, made on first demand, and a weak link to the root.
#pragma once

#include "ui/toolkit/tree/change_tracker.h"
#include "ui/toolkit/tree/component.h"
#include "ui/toolkit/core/rc.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

enum class ColorScheme : std::uint8_t { light, dark };

// The tree's built-in style values, bound by the toolkit's own rules: the
// colour scheme (light unless the platform says otherwise), a background brush
// chosen by it, and the accent colour (#0078D4 when the system gives none).
struct StyleGlobal {
    Property<ColorScheme> color_scheme;
    Property<Brush> scheme_background;
    Property<Color> accent_color;
};

class UiGlobals final : public RcObject {
public:
    explicit UiGlobals(ComponentWeak root);

    StyleGlobal& style() { return style_; }

    // The adapter, made now through the thread's factory when there is none
    // yet; the root component is attached to its window. A failure keeps
    // nothing; a dead root or a re-entrant creation is fatal.
    UiResult<Rc<WindowAdapter>> window_adapter();
    // The adapter if one was made; nothing is made.
    const Rc<WindowAdapter>& existing_window_adapter() const { return adapter_; }

    const ComponentWeak& root() const { return root_; }
    // The change trackers of this tree wait here for the window's settle pass.
    const Rc<TrackerQueue>& trackers() const { return trackers_; }

private:
    // Declared in reverse of the order they go: the style global first, then
    // the window adapter, last the root link.
    ComponentWeak root_;
    Rc<WindowAdapter> adapter_;
    bool creating_ = false;
    Rc<TrackerQueue> trackers_ = Rc<TrackerQueue>::make();
    StyleGlobal style_;
};

} // namespace larkspur::ui
