// A scene shaped like the editor window, built from real components: panels
// with drop shadows and gradients, dials of 64 rotated segments (a repeater
// each), captions and read-outs, and vector curves. The benchmark renders it
// at the editor's size and density; the painter's demo test renders a small
// one to PNG. Lives on the UI thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/dynamic_nodes.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/core/model.h"

namespace larkspur::ui::scene {

// Builds a tree of components under SceneWindow, whose init turns the counts in SceneConfig into
// models for its four repeaters. Calling settle then creates the instances, and each Dial brings a
// further repeater of 64 DialSegments. Every instance finds its place and look from its row:
// item_geometry looks the row up in SceneGeometry, using the config reached through the parent,
// and init installs bindings that read the row. The result depends on nothing but the config and
// the rows, so equal configs give equal scenes to measure.
inline constexpr const char* font_ui = "Inter, Segoe UI, Roboto, Helvetica, Arial, sans-serif";
inline constexpr const char* font_mono = "Cascadia Mono, Consolas, Segoe UI, monospace";
inline constexpr Color accent_cyan = Color::rgb(0x24DDF2);
inline constexpr Color accent_violet = Color::rgb(0x9462EF);
inline constexpr Color accent_magenta = Color::rgb(0xE52ACB);
inline constexpr Color text_primary = Color::rgb(0xE8EDF5);
inline constexpr Color text_label = Color::rgb(0x96A7C3);
inline constexpr Color display_bg = Color::rgb(0x0C0E24);
inline constexpr Color track_bg = Color::rgb(0x0A0D1F);
inline constexpr Color border = Color::rgb(0x2C3350);
inline constexpr Color ring_off = Color::rgb(0x252C49);

// The counts become repeater models and the sizes feed SceneGeometry. Only part of the layout
// follows width, height and dial_size; margins, gaps and label spacing are fixed pixels, so a
// larger scene is not an exact enlargement of a smaller one.
struct SceneConfig {
    float width = 1056;
    float height = 709;
    int panels = 6;
    int dials = 23;
    // With the defaults, 57 labels and 23 dial read-outs make 80 texts.
    int labels = 57; // plus one read-out per dial
    int paths = 12;
    float dial_size = 64;
};

class SceneWindow;

// Where things go: a grid over the window, the same for every count.
struct SceneGeometry {
    // Up to three columns, with the row count rounded up. By default 6 panels give 3 columns and 2
    // rows, each panel 325.3 by 309.5, and panel 4 lands in column 1, row 1 at about (365.3,
    // 379.5). The 40 is the two side margins; the 70 is 50 above the grid and 20 below it.
    static RectF panel(const SceneConfig& c, int i) {
        // The outer max keeps the divisor at 1 or more when the count is zero.
        int cols = std::max(1, std::min(c.panels, 3));
        int rows = std::max(1, (c.panels + cols - 1) / cols);
        float w = (c.width - 40 - 20 * float(cols - 1)) / float(cols);
        float h = (c.height - 70 - 20 * float(rows - 1)) / float(rows);
        return {20 + float(i % cols) * (w + 20), 50 + float(i / cols) * (h + 20), w, h};
    }
    // Centres each dial in a cell one eighth of the usable width, or wider with fewer than 8
    // dials. By default the step is 122, so dial 11 is in column 3, row 1, at x = 40 + 366 + 29 =
    // 435 and y = 90 + 174 = 264. The 110 between rows leaves space for the read-out, which hangs
    // below the dial's square.
    static RectF dial(const SceneConfig& c, int i) {
        int per_row = std::max(1, std::min(c.dials, 8));
        float step = (c.width - 80) / float(per_row);
        float s = c.dial_size;
        int row = i / per_row;
        return {40 + float(i % per_row) * step + (step - s) / 2, 90 + float(row) * (s + 110), s, s};
    }
    // Always 8 to a row, whatever the count, with rows 58 apart. The 57th label by default (index
    // 56) starts row 7 at y = 468.
    static RectF label(const SceneConfig& c, int i) {
        int per_row = 8;
        float step = (c.width - 80) / float(per_row);
        return {40 + float(i % per_row) * step + 6, 62 + float(i / per_row) * 58, step - 12, 14};
    }
    // Anchored to the bottom edge. Rows are 20 apart but 70 high, so they overlap on purpose of
    // the numbers: by default the 12 curves form three rows at y = 559, 579 and 599.
    static RectF path(const SceneConfig& c, int i) {
        int per_row = std::max(1, std::min(c.paths, 4));
        float w = (c.width - 80) / float(per_row);
        return {40 + float(i % per_row) * w + 8, c.height - 150 + float(i / per_row) * 20, w - 16, 70};
    }
};

// One tick of a dial's ring, turned to its place.
class DialSegment : public ComponentType<DialSegment> {
public:
    static constexpr auto description = shape::transform(shape::border());
    static constexpr auto tree = make_item_tree<description>();
    TransformItem turn;
    BorderRect tick;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    // Same order as the shapes in description, outer transform first; the indices in item_geometry
    // follow that order too, so all three change together.
    static constexpr auto items() { return item_members(&DialSegment::turn, &DialSegment::tick); }

    // Defined further down, since it needs the complete Dial and, through it, SceneWindow.
    float size() const;
    RectF item_geometry(std::uint32_t index);
    void init();
};

class Dial : public ComponentType<Dial> {
public:
    // The nested dyn takes a tree index of its own: box is 0, body 1, the segments' place 2 and
    // the read-out 3. The segments are left out of items() and listed in dynamic_nodes() instead.
    static constexpr auto description = shape::empty(shape::border(), shape::dyn(), shape::silent_text());
    static constexpr auto tree = make_item_tree<description>();
    EmptyItem box;
    BorderRect body;
    TextItem readout;
    RepeaterNode<DialSegment> segments;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    Property<float> value;
    static constexpr auto items() { return item_members(&Dial::box, &Dial::body, &Dial::readout); }
    static constexpr auto dynamic_nodes() { return dynamic_members(&Dial::segments); }

    const SceneConfig& config() const;
    RectF item_geometry(std::uint32_t index);
    void init();
};

// A panel: its drop shadow, its gradient body, and a faint glow in an opacity layer.
class Panel : public ComponentType<Panel> {
public:
    // Indices run box 0, shadow 1, body 2, opacity layer 3, glow 4. The glow is a child of the
    // layer, so the layer's opacity applies to it and not to the body.
    static constexpr auto description =
        shape::empty(shape::shadow(), shape::border(), shape::opacity(shape::border()));
    static constexpr auto tree = make_item_tree<description>();
    EmptyItem box;
    ShadowRect shadow;
    BorderRect body;
    OpacityItem glow_layer;
    BorderRect glow;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    static constexpr auto items() {
        return item_members(&Panel::box, &Panel::shadow, &Panel::body, &Panel::glow_layer, &Panel::glow);
    }
    RectF item_geometry(std::uint32_t index);
    void init();
};

class Label : public ComponentType<Label> {
public:
    static constexpr auto description = shape::silent_text();
    static constexpr auto tree = make_item_tree<description>();
    TextItem text;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    static constexpr auto items() { return item_members(&Label::text); }
    RectF item_geometry(std::uint32_t index);
    void init();
};

class Curve : public ComponentType<Curve> {
public:
    static constexpr auto description = shape::path();
    static constexpr auto tree = make_item_tree<description>();
    PathItem path;
    Property<std::int32_t> row;
    Property<std::int32_t> data;
    static constexpr auto items() { return item_members(&Curve::path); }
    RectF item_geometry(std::uint32_t index);
    void init();
};

class SceneWindow : public ComponentType<SceneWindow> {
public:
    static constexpr bool is_root = true;
    // One dyn for each of the four repeaters that dynamic_nodes() lists; adding a repeater means
    // extending both.
    static constexpr auto description = shape::window(shape::dyn(), shape::dyn(), shape::dyn(), shape::dyn());
    static constexpr auto tree = make_item_tree<description>();
    WindowItem window;
    RepeaterNode<Panel> panels;
    RepeaterNode<Label> labels;
    RepeaterNode<Curve> curves;
    RepeaterNode<Dial> dials;
    static constexpr auto items() { return item_members(&SceneWindow::window); }
    static constexpr auto dynamic_nodes() {
        return dynamic_members(&SceneWindow::panels, &SceneWindow::labels, &SceneWindow::curves,
                               &SceneWindow::dials);
    }

    explicit SceneWindow(SceneConfig c = {}) : config(c) {}
    SceneConfig config;

    RectF item_geometry(std::uint32_t index) {
        if (index == 0) return {0, 0, config.width, config.height};
        return {};
    }
    // Reads config, which the constructor has already filled. Setting the models only states how
    // many instances are wanted; settle makes them.
    void init() {
        window.width.set(config.width);
        window.height.set(config.height);
        window.background.set(Brush(Color::rgb(0x0B1020)));
        window.title.set("Kelvar Larkspur Neo");
        panels.model.set(IntModel::make(std::size_t(config.panels)));
        labels.model.set(IntModel::make(std::size_t(config.labels)));
        curves.model.set(IntModel::make(std::size_t(config.paths)));
        dials.model.set(IntModel::make(std::size_t(config.dials)));
    }
    // Makes every dynamic instance (what a window's settle pass does).
    void settle() {
        // Repeats because new instances can hold repeaters themselves, as each Dial does. It stops
        // at the first pass that returns false, and after ten passes in any case.
        for (int i = 0; i < 10 && update_dynamic_children(); ++i) {
        }
    }
    // Call after settle, with i below config.dials, since the instance has to exist.
    Dial& dial(std::size_t i) { return dials.instance(i).as<Dial>(); }
};

// For direct children of SceneWindow only; a DialSegment's parent is a Dial, so it goes through
// Dial::config. The parent must be alive, and the returned reference points into the window, so it
// is valid only as long as the window is.
template <class T> const SceneConfig& config_of(const T& c) {
    ComponentRef p = c.parent.upgrade();
    return p.as<SceneWindow>().config;
}

// ---- definitions ---------------------------------------------------------------

inline const SceneConfig& Dial::config() const {
    return config_of(*this);
}

// Falls back to 64, the default dial_size, when the parent Dial is gone.
inline float DialSegment::size() const {
    ComponentRef p = parent.upgrade();
    return p ? p.as<Dial>().config().dial_size : 64;
}

// The transform covers the dial's whole square so that its centre is the dial's centre. The tick
// inside it is 3 by 7, centred at the top edge; turning the square carries it round the ring. For
// size 64 it sits at (30.5, 3).
inline RectF DialSegment::item_geometry(std::uint32_t index) {
    float s = size();
    if (index == 0) return {0, 0, s, s};
    if (index == 1) return {s / 2 - 1.5f, 3, 3, 7};
    return {};
}

inline void DialSegment::init() {
    // Spreads rows 0 to 63 over 270 degrees, from -135 to 135, leaving a gap of 90 at the bottom.
    // Row 21 gives 90 - 135 = -45. The divisor is the segment count less one and must follow the
    // model size in Dial::init.
    turn.rotation.set_binding([this] { return float(double(row.get()) / 63.0 * 270.0 - 135.0); });
    turn.origin.set_binding([this] {
        float s = size();
        return PointF{s / 2, s / 2};
    });
    tick.border_radius.set(1.5f);
    // Reads the parent's value, so one change to a dial reaches all its segments. A value of 0.25
    // gives lround(15.75) = 16 and lights rows 0 to 16; 0.75 lights rows 0 to 47. Row 0 stays lit
    // even at zero.
    tick.background.set_binding([this] {
        ComponentRef p = parent.upgrade();
        float v = p ? p.as<Dial>().value.get() : 0.0f;
        return Brush(row.get() <= int(std::lround(v * 63)) ? accent_cyan : ring_off);
    });
}

// Only the box is placed in the window; the body and read-out are relative to it. Index 2, the
// segments' place, gets an empty rectangle because each segment supplies its own geometry. The
// read-out starts 2 below the square and reaches 8 past it on both sides.
inline RectF Dial::item_geometry(std::uint32_t index) {
    const SceneConfig& c = config();
    RectF d = SceneGeometry::dial(c, row.get());
    float s = d.width;
    switch (index) {
    case 0: return d;
    case 1: return {12, 12, s - 24, s - 24};
    case 3: return {-8, s + 2, s + 16, 16};
    default: return {};
    }
}

inline void Dial::init() {
    // DialSegment's angle and lit-count formulas assume 64 rows.
    segments.model.set(IntModel::make(64));
    // Scatters the starting values over 0 to 0.99 without randomness: row 11 gives 407 % 100 = 7,
    // so 0.07 and a read-out of "7 %".
    value.set_binding([this] { return float((row.get() * 37) % 100) / 100.0f; });
    body.background.set(Brush::linear(180, {{0, Color::rgb(0x1E2340)}, {1, track_bg}}));
    body.border_width.set(1);
    body.border_color.set(Brush(border));
    body.border_radius.set(1000);
    readout.text.set_binding([this] {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f %%", double(value.get()) * 100);
        return SharedText(buf);
    });
    readout.font_family.set(font_mono);
    readout.font_size.set(11);
    readout.color.set(Brush(text_primary));
    readout.horizontal_alignment.set(paint::HAlign::center);
    readout.vertical_alignment.set(paint::VAlign::center);
}

// Shadow and body share one rectangle; the shadow's blur and offset make it show past the body.
// The glow starts at (0, 0) because its layer already carries the shift of 8.
inline RectF Panel::item_geometry(std::uint32_t index) {
    RectF p = SceneGeometry::panel(config_of(*this), row.get());
    switch (index) {
    case 0: return p;
    case 1:
    case 2: return {0, 0, p.width, p.height};
    case 3: return {8, 8, 120, 24};
    case 4: return {0, 0, 120, 24};
    default: return {};
    }
}

inline void Panel::init() {
    // The top byte is alpha: 0x88 is 136 of 255, about 53 % black.
    shadow.color.set(Color::argb(0x88000000));
    shadow.blur.set(10);
    shadow.offset_y.set(4);
    shadow.border_radius.set(12);
    body.background.set(Brush::linear(180, {{0, display_bg}, {1, track_bg}}));
    body.border_width.set(1);
    body.border_color.set(Brush(border));
    body.border_radius.set(12);
    glow_layer.opacity.set(0.16f);
    glow.background.set(Brush(accent_cyan));
    glow.border_radius.set(5);
}

inline RectF Label::item_geometry(std::uint32_t index) {
    if (index == 0) return SceneGeometry::label(config_of(*this), row.get());
    return {};
}

inline void Label::init() {
    // Static, so the binding can use the table without capturing it, and it outlives init.
    static constexpr const char* words[] = {
        "TIME",    "FEEDBACK", "MIX",   "TONE",    "DRIVE", "INPUT",       "OUTPUT", "DUCKING", "ATTACK",
        "RELEASE", "RATE",     "DEPTH", "SUSTAIN", "DECAY", "STEREO ECHO", "GATE",   "PAN LFO", "ENVELOPE"};
    // The 18 words repeat by row: row 20 shows "MIX". The lambda holds this, so the component must
    // stay at its address while the binding is in use.
    text.text.set_binding([this] { return SharedText(words[std::size_t(row.get()) % std::size(words)]); });
    text.font_family.set(font_ui);
    text.font_size.set(10);
    text.font_weight.set(700);
    text.letter_spacing.set(1.2f);
    text.color.set(Brush(text_label));
    text.overflow.set(paint::TextOverflow::elide);
    text.vertical_alignment.set(paint::VAlign::center);
}

inline RectF Curve::item_geometry(std::uint32_t index) {
    if (index == 0) return SceneGeometry::path(config_of(*this), row.get());
    return {};
}

// Even and odd rows draw different path commands, so the scene exercises cubic, smooth, quadratic
// and line segments as well as relative arcs.
inline void Curve::init() {
    path.commands.set_binding([this] {
        int r = row.get();
        if (r % 2 == 0)
            return SharedText("M 0 68 C 20 0 40 0 60 20 S 120 40 150 40 L 200 40 Q 220 70 240 68");
        // Four arcs of radius 30, each moving 60 to the right with alternating sweep, make a wave
        // from x = 0 to 240 and y = 0 to 60.
        return SharedText("M0 30 a 30 30 0 0 1 60 0 a 30 30 0 0 0 60 0 a30 30 0 0 1 60 0 a 30 30 0 0 0 60 0");
    });
    // Both paths are written in these 240 by 70 units, not in pixels; by default the item itself
    // is 228 by 70.
    path.view_box.set(RectF{0, 0, 240, 70});
    path.stroke.set_binding([this] { return Brush(row.get() % 2 == 0 ? accent_cyan : accent_violet); });
    path.stroke_width.set(2);
}

} // namespace larkspur::ui::scene
