/*
 * Turns the role tables of the header into a flat list of property pointers, then makes the listed
 * properties constant in stages. For a table row, a switch picks the window member that the
 * element stands for, and overloads chosen by that member's type match the row's roles to its
 * properties. Both results go through a Sink, which appends to the one ConstantList and stamps the
 * current region on what it adds. Listing changes no property; that happens afterwards, when
 * freeze_constant_properties walks the finished list. The list holds raw pointers into the window,
 * so it is of use only while that window lives.
 */
#include "ui/editor/constant_freeze.h"

#include <algorithm>
#include <type_traits>

#include "ui/editor/main_window.h"

namespace larkspur::ui {

namespace {

using R = FreezeRole;

// Collects what one row names and the properties its roles resolve to.
class Sink {
public:
    // The region is fixed for the life of a Sink, so the callers make a new one for each region
    // they enter. The list is held by reference and must outlive the Sink.
    Sink(ConstantList& out, FreezeRegion region) : out_(out), region_(region) {}

    // The roles a row names of an element of `kind`.
    void name(FreezeKind kind, RoleSet set) {
        // Tests each role number below freeze_role_count, so entries come out in the order of the
        // role values and not in the order a row wrote them. An empty set adds nothing.
        for (int r = 0; r < freeze_role_count; ++r)
            if (has_role(set, FreezeRole(r))) out_.named.push_back({region_, kind, FreezeRole(r)});
    }
    // `p` carries `role` of an element of `kind`: listed when the row names the role.
    template <class T> void take(FreezeKind kind, RoleSet set, FreezeRole role, Property<T>& p) {
        // A role missing from the row is skipped without a trace, which is how the tables keep a
        // live property out of the freeze.
        if (has_role(set, role)) add(kind, role, p);
    }
    // Adds without looking at the row, for callers that have already decided. It does not touch
    // `named` either, so a caller without a row has to call name() itself.
    template <class T> void add(FreezeKind kind, FreezeRole role, Property<T>& p) {
        // The binding flag is read here, while the list is being made, and is a snapshot: it does
        // not follow the property afterwards.
        out_.properties.push_back({&p, p.has_binding(), region_, kind, role});
    }

private:
    ConstantList& out_;
    FreezeRegion region_;
};

// ---- roles on our item kinds ----------------------------------------------------

void resolve(Sink& s, RoleSet set, TextItem& t) {
    // name() gets the whole set before the single takes, so a role that has no take below still
    // shows up in `named`, with no entry in `properties` to go with it.
    constexpr FreezeKind k = FreezeKind::text;
    s.name(k, set);
    s.take(k, set, R::width, t.width);
    s.take(k, set, R::height, t.height);
    s.take(k, set, R::text, t.text);
    s.take(k, set, R::font_size, t.font_size);
    s.take(k, set, R::font_weight, t.font_weight);
    s.take(k, set, R::colour, t.color);
    s.take(k, set, R::horizontal_alignment, t.horizontal_alignment);
    s.take(k, set, R::vertical_alignment, t.vertical_alignment);
    s.take(k, set, R::maximum_lines, t.max_lines);
    s.take(k, set, R::font_family, t.font_family);
    s.take(k, set, R::italic, t.italic);
    s.take(k, set, R::wrap, t.wrap);
    s.take(k, set, R::overflow, t.overflow);
    s.take(k, set, R::letter_spacing, t.letter_spacing);
    s.take(k, set, R::line_height, t.line_height);
    s.take(k, set, R::stroke_colour, t.stroke_color);
    s.take(k, set, R::stroke_width, t.stroke_width);
    s.take(k, set, R::stroke_style, t.stroke_style);
}

void resolve(Sink& s, RoleSet set, BorderRect& b) {
    constexpr FreezeKind k = FreezeKind::bordered_rect;
    s.name(k, set);
    s.take(k, set, R::background, b.background);
    s.take(k, set, R::border_width, b.border_width);
    s.take(k, set, R::border_radius, b.border_radius);
    s.take(k, set, R::border_colour, b.border_color);
}

void resolve(Sink& s, RoleSet set, FilledRect& f) {
    s.name(FreezeKind::fill_rect, set);
    s.take(FreezeKind::fill_rect, set, R::background, f.background);
}

void resolve(Sink& s, RoleSet set, KeyArea& a) {
    constexpr FreezeKind k = FreezeKind::focus_scope;
    s.name(k, set);
    s.take(k, set, R::enabled, a.enabled);
    s.take(k, set, R::focus_on_click, a.focus_on_click);
    s.take(k, set, R::focus_on_tab, a.focus_on_tab);
}

void resolve(Sink& s, RoleSet set, ShadowRect& d) {
    constexpr FreezeKind k = FreezeKind::drop_shadow;
    s.name(k, set);
    // Each corner's own radius, and the radius of all four that a corner at 0 takes.
    if (set & corner_roles) s.add(k, R::corner_radius, d.border_radius);
    // A row with just top_left_radius yields two properties here: border_radius, entered under
    // corner_radius, and top_left_radius under its own role. Freezing the corner alone would leave
    // the shared radius live.
    s.take(k, set, R::top_left_radius, d.top_left_radius);
    s.take(k, set, R::top_right_radius, d.top_right_radius);
    s.take(k, set, R::bottom_left_radius, d.bottom_left_radius);
    s.take(k, set, R::bottom_right_radius, d.bottom_right_radius);
    s.take(k, set, R::offset_x, d.offset_x);
    s.take(k, set, R::offset_y, d.offset_y);
    s.take(k, set, R::colour, d.color);
    s.take(k, set, R::blur, d.blur);
    s.take(k, set, R::spread, d.spread);
    s.take(k, set, R::inset, d.inset);
}

void resolve(Sink& s, RoleSet set, TransformItem& t) {
    constexpr FreezeKind k = FreezeKind::transform;
    s.name(k, set);
    s.take(k, set, R::rotation, t.rotation);
    s.take(k, set, R::scale_x, t.scale_x);
    s.take(k, set, R::scale_y, t.scale_y);
}

// One radius for all four corners; no focus-walk flag.
void resolve(Sink& s, RoleSet set, ClipItem& c) {
    constexpr FreezeKind k = FreezeKind::clip_box;
    s.name(k, set);
    // Tested as a group and added once: a row with four corner roles gives four entries in `named`
    // but a single property, where four takes would list the same pointer four times.
    if (set & corner_roles) s.add(k, R::corner_radius, c.border_radius);
    s.take(k, set, R::border_width, c.border_width);
}

void resolve(Sink& s, RoleSet set, PointerArea& p) {
    constexpr FreezeKind k = FreezeKind::pointer_area;
    s.name(k, set);
    s.take(k, set, R::enabled, p.enabled);
    s.take(k, set, R::mouse_cursor, p.mouse_cursor);
}

// The icon is its path and the colour it is drawn in.
void resolve(Sink& s, RoleSet set, WindowItem& w) {
    constexpr FreezeKind k = FreezeKind::window;
    s.name(k, set);
    s.take(k, set, R::title, w.title);
    s.take(k, set, R::frameless, w.frameless);
    s.take(k, set, R::resize_border_width, w.resize_border_width);
    // One role, two properties: both entries carry R::icon, so a role does not identify a property
    // by itself.
    s.take(k, set, R::icon, w.icon);
    s.take(k, set, R::icon, w.icon_color);
}

// ---- the widgets' inputs ------------------------------------------------------------
// Geometry the holder answers from its own rectangles is no input of ours.

void inputs(Sink& s, RoleSet set, Icon& i) {
    // The inputs() overloads report under `declared`, which keeps a widget's own inputs apart from
    // the roles of its root item, listed by resolve() under that item's kind.
    constexpr FreezeKind k = FreezeKind::declared;
    s.name(k, set);
    s.take(k, set, R::name, i.name);
    s.take(k, set, R::colour, i.colour);
}
void inputs(Sink& s, RoleSet set, SegmentedSelector& sel) {
    // The selector rows also name sizes and a position, which have no take here. For roles(height,
    // font_size, width, y) four roles are named and one property, font_size, is listed.
    s.name(FreezeKind::declared, set);
    s.take(FreezeKind::declared, set, R::font_size, sel.font_size);
}
void inputs(Sink& s, RoleSet set, ToggleSwitch& sw) {
    s.name(FreezeKind::declared, set);
    s.take(FreezeKind::declared, set, R::label, sw.label.text);
}
void inputs(Sink& s, RoleSet set, PresetMenu& m) {
    constexpr FreezeKind k = FreezeKind::declared;
    s.name(k, set);
    s.take(k, set, R::maximum_list_height, m.max_list_height);
    s.take(k, set, R::minimum_overlay_height, m.backdrop_min_height);
    s.take(k, set, R::list_width, m.popup_width);
}
void inputs(Sink& s, RoleSet set, EnvelopeDisplay& d) {
    s.name(FreezeKind::declared, set);
    s.take(FreezeKind::declared, set, R::curve_colour, d.curve_colour);
}
// Fallback for widget types without an overload above: their roles are named and no property is
// listed. It takes any type, so a widget that gains a fixed input needs its own overload, or the
// input stays live with no compile error. A class derived from one of the types above would land
// here too, as the template is then the closer match.
template <class W> void inputs(Sink& s, RoleSet set, W&) {
    s.name(FreezeKind::declared, set);
}

// ---- the accessors: one per element of the window ---------------------------------

void resolve_element(Sink& s, MainWindow& w, WindowElement e, RoleSet set) {
    // The switch has no default, so a compiler that checks enum switches can point out an element
    // without a case. At run time such an element would list nothing.
    MainWindowItems& v = w.view;
    switch (e) {
    case WindowElement::window:
        // This call has already put the title role in `named`, so the step after it uses take()
        // alone; a second name() would enter the window's roles twice.
        resolve(s, set, v.window);
        // The window's title property is the element's title as the host reads it.
        s.take(FreezeKind::window, set, R::title, w.title);
        return;
    // The member's type selects the resolve() overload, and with it the kind recorded and the
    // roles that can find a property. Changing an item's type in the view therefore changes what
    // its row freezes.
    case WindowElement::content_transform: return resolve(s, set, v.design);
    case WindowElement::backdrop: return resolve(s, set, v.background);
    case WindowElement::outer_shadow: return resolve(s, set, v.frame_shadow);
    case WindowElement::outer_frame: return resolve(s, set, v.frame);
    case WindowElement::header_band: return resolve(s, set, v.header);
    case WindowElement::header_rule: return resolve(s, set, v.header_line);
    case WindowElement::top_spacer: return resolve(s, set, v.header_spacer_top);
    case WindowElement::first_divider: return resolve(s, set, v.separator_left);
    case WindowElement::first_divider_line: return resolve(s, set, v.separator_left_line);
    case WindowElement::header_title: return resolve(s, set, v.title);
    case WindowElement::header_subtitle: return resolve(s, set, v.subtitle);
    case WindowElement::stretch_spacer: return resolve(s, set, v.header_stretch);
    case WindowElement::second_divider: return resolve(s, set, v.separator_right);
    case WindowElement::second_divider_line: return resolve(s, set, v.separator_right_line);
    case WindowElement::preset_box: return resolve(s, set, v.navigator);
    case WindowElement::previous_pointer: return resolve(s, set, v.previous_pointer);
    case WindowElement::previous_line: return resolve(s, set, v.previous_divider);
    case WindowElement::preset_name_cell: return resolve(s, set, v.name_area);
    case WindowElement::preset_name_text: return resolve(s, set, v.name_text);
    case WindowElement::preset_pointer: return resolve(s, set, v.name_pointer);
    case WindowElement::next_pointer: return resolve(s, set, v.next_pointer);
    case WindowElement::next_line: return resolve(s, set, v.next_divider);
    case WindowElement::ab_frame: return resolve(s, set, v.ab_toggle.body);
    case WindowElement::ab_label: return resolve(s, set, v.ab_toggle.label);
    case WindowElement::ab_focus: return resolve(s, set, v.ab_toggle.keys);
    case WindowElement::ab_pointer: return resolve(s, set, v.ab_toggle.pointer);
    case WindowElement::undo_frame: return resolve(s, set, v.undo_button);
    case WindowElement::undo_pointer: return resolve(s, set, v.undo_pointer);
    case WindowElement::redo_frame: return resolve(s, set, v.redo_button);
    case WindowElement::redo_pointer: return resolve(s, set, v.redo_pointer);
    case WindowElement::bypass_frame: return resolve(s, set, v.bypass_toggle.body);
    case WindowElement::bypass_label: return resolve(s, set, v.bypass_toggle.label);
    case WindowElement::bypass_focus: return resolve(s, set, v.bypass_toggle.keys);
    case WindowElement::bypass_pointer: return resolve(s, set, v.bypass_toggle.pointer);
    case WindowElement::bottom_spacer: return resolve(s, set, v.header_spacer_bottom);
    case WindowElement::mode_caption: return resolve(s, set, v.mode_caption);
    case WindowElement::bpm_readout: return resolve(s, set, v.bpm_text);
    case WindowElement::source_caption: return resolve(s, set, v.source_caption);
    case WindowElement::source_hint: return resolve(s, set, v.sidechain_hint);
    case WindowElement::gate_steps_frame: return resolve(s, set, v.gate_steps_box);
    case WindowElement::steps_label: return resolve(s, set, v.steps_caption);
    case WindowElement::gate_div_label: return resolve(s, set, v.gate_div_caption);
    case WindowElement::wave_label: return resolve(s, set, v.wave_caption);
    case WindowElement::vol_env_caption: return resolve(s, set, v.vol_env_caption);
    case WindowElement::vol_env_divider: return resolve(s, set, v.vol_env_divider);
    case WindowElement::filter_env_caption: return resolve(s, set, v.filter_env_caption);
    case WindowElement::filter_env_divider: return resolve(s, set, v.filter_env_divider);
    }
}

// Picks the section's six items first and the element second, so the four sections share one set
// of element cases.
void resolve_section(Sink& s, MainWindowItems& v, FreezeRegion section, SectionElement e, RoleSet set) {
    struct Frame {
        ShadowRect& shadow;
        BorderRect& panel;
        ClipItem& clip;
        FilledRect& top_line;
        FilledRect& content_fill;
        ClipItem& content_clip;
    };
    auto frame_of = [&v](FreezeRegion r) -> Frame {
        switch (r) {
        case FreezeRegion::sidechain:
            // The order must match the fields of Frame. Two fields are FilledRect and two are
            // ClipItem, so swapping a pair would still compile and would list the properties under
            // the wrong element's roles.
            return {v.sidechain_shadow,    v.sidechain_panel,   v.sidechain_clip,
                    v.sidechain_highlight, v.sidechain_content, v.sidechain_content_clip};
        case FreezeRegion::motion:
            return {v.motion_shadow,    v.motion_panel,   v.motion_clip,
                    v.motion_highlight, v.motion_content, v.motion_content_clip};
        case FreezeRegion::envelopes:
            return {v.envelopes_shadow,    v.envelopes_panel,   v.envelopes_clip,
                    v.envelopes_highlight, v.envelopes_content, v.envelopes_content_clip};
        // Delay is the default, so any region without a case gets the delay frame. A new section
        // needs its own case, otherwise the delay properties are listed a second time under the
        // new region.
        default:
            return {v.delay_shadow,    v.delay_panel,   v.delay_clip,
                    v.delay_highlight, v.delay_content, v.delay_content_clip};
        }
    };
    // The const covers only the struct; its members are references, so the items behind them can
    // still be passed on as mutable.
    const Frame f = frame_of(section);
    switch (e) {
    case SectionElement::shadow: return resolve(s, set, f.shadow);
    case SectionElement::panel: return resolve(s, set, f.panel);
    case SectionElement::clip: return resolve(s, set, f.clip);
    case SectionElement::top_line: return resolve(s, set, f.top_line);
    case SectionElement::content_fill: return resolve(s, set, f.content_fill);
    case SectionElement::content_clip: return resolve(s, set, f.content_clip);
    }
}

// A template, so it accepts any knob type that has these member names with item types resolve()
// knows.
template <class Cell> void resolve_knob(Sink& s, Cell& c, KnobElement e, RoleSet set) {
    switch (e) {
    case KnobElement::frame: return resolve(s, set, c.cell);
    case KnobElement::caption: return resolve(s, set, c.caption);
    case KnobElement::readout: return resolve(s, set, c.value_text);
    case KnobElement::dial: return resolve(s, set, c.dial);
    case KnobElement::pointer_pivot: return resolve(s, set, c.pointer_turn);
    case KnobElement::pointer_plate: return resolve(s, set, c.pointer_holder);
    // The names cross here: the element `pointer` is the drawn bar, pointer_bar, while the member
    // called `pointer` belongs to drag_area below.
    case KnobElement::pointer: return resolve(s, set, c.pointer_bar);
    case KnobElement::centre_dot: return resolve(s, set, c.centre_dot);
    case KnobElement::key_input: return resolve(s, set, c.keys);
    case KnobElement::drag_area: return resolve(s, set, c.pointer);
    }
}

// Calls f(widget) with the widget instance.
template <class F> void with_widget(MainWindowItems& v, Widget w, F&& f) {
    // Each case passes a different type, so `f` has to be generic, and it has to return void
    // because its result is returned from a void function.
    switch (w) {
    case Widget::header_bar: return f(v.header_bar);
    case Widget::previous_icon: return f(v.previous_icon);
    case Widget::next_icon: return f(v.next_icon);
    case Widget::undo_icon: return f(v.undo_icon);
    case Widget::redo_icon: return f(v.redo_icon);
    case Widget::echo_panel: return f(v.echo_panel);
    case Widget::mode_selector: return f(v.mode_selector);
    case Widget::source_selector: return f(v.source_selector);
    case Widget::gain_reduction_meter: return f(v.gain_reduction_meter);
    case Widget::listen_switch: return f(v.listen_switch);
    case Widget::pan_lfo_display: return f(v.pan_lfo_display);
    case Widget::gate_division_selector: return f(v.gate_division_selector);
    case Widget::ping_pong_switch: return f(v.ping_pong_switch);
    case Widget::reverse_switch: return f(v.reverse_switch);
    case Widget::gate_switch: return f(v.gate_switch);
    case Widget::wave_selector: return f(v.wave_selector);
    case Widget::pan_sync_switch: return f(v.pan_sync_switch);
    case Widget::pan_division_selector: return f(v.pan_division_selector);
    case Widget::vol_env_display: return f(v.vol_env_display);
    case Widget::filter_env_display: return f(v.filter_env_display);
    case Widget::preset_menu: return f(v.preset_menu);
    }
}

// A widget's root: an empty box has nothing to freeze.
template <class W> void resolve_root(Sink& s, RoleSet set, W& widget) {
    // The test must be made at compile time: resolve() has no overload for EmptyItem, and a plain
    // `if` would still have to compile the call. For such a widget the root roles are not named
    // either.
    if constexpr (!std::is_same_v<decltype(widget.root), EmptyItem>) resolve(s, set, widget.root);
}

} // namespace

// The order of the blocks below is the order in which the freeze later runs, since each one only
// appends.
ConstantList constant_property_list(MainWindow& window) {
    ConstantList list;
    MainWindowItems& v = window.view;
    for (const WindowElementRow& row : window_element_rows) {
        // The table mixes header and section rows; those of a section are left for the loop below,
        // where the Sink carries that section's region.
        if (row.region != FreezeRegion::frame_and_header) continue;
        Sink s(list, row.region);
        resolve_element(s, window, row.element, row.roles);
    }
    for (FreezeRegion section : sections) {
        Sink s(list, section);
        for (const SectionFrameRow& row : section_frame_rows)
            resolve_section(s, v, section, row.element, row.roles);
        // Goes through the whole table again for each section and keeps its own rows, so the
        // frame's entries come before the section's texts whatever the order of the table.
        for (const WindowElementRow& row : window_element_rows)
            if (row.region == section) resolve_element(s, window, row.element, row.roles);
    }
    {
        Sink s(list, FreezeRegion::knobs);
        // The generic lambda is instantiated for the knob types it meets and runs the full knob
        // table on each knob, so entries are grouped by knob and not by element.
        v.for_each_knob([&s](auto& knob) {
            for (const KnobRow& row : knob_rows) resolve_knob(s, knob, row.element, row.roles);
        });
    }
    {
        // The two timers' intervals; their running flags stay live.
        Sink s(list, FreezeRegion::frame_and_header);
        for (PropertyTimer* t : {&window.status_timer, &window.automation_timer}) {
            // No table row covers the timers, so the role is named by hand to keep `named` in step
            // with the property added next. These entries share the header's region but come after
            // the knobs, so entries of one region are not always adjacent.
            s.name(FreezeKind::declared, roles(R::interval));
            s.add(FreezeKind::declared, R::interval, t->interval_ms);
        }
    }
    {
        Sink s(list, FreezeRegion::widgets);
        for (const WidgetRow& row : widget_rows)
            with_widget(v, row.widget, [&](auto& widget) {
                // Root before inputs, two separate role sets of the same row. A root set of 0 adds
                // nothing, and the inputs are still listed.
                resolve_root(s, row.root, widget);
                inputs(s, row.inputs, widget);
            });
    }
    return list;
}

// The reference is taken by value and so keeps the window alive until the last entry is done. An
// empty one returns ok = false before any property is touched; with a window, an empty span counts
// as success. The entries are not checked against `window`, so the caller must pass properties
// that belong to it.
FreezeStageResult run_freeze_stage(ComponentRef window, std::span<const ListedProperty> entries) {
    if (!window) return {};
    for (const ListedProperty& entry : entries) entry.property->set_constant();
    return {true};
}

bool freeze_constant_properties(MainWindow& window) {
    // The list is complete before the first stage starts, so the `bound` flags show the bindings
    // as they were before this run froze anything.
    const ConstantList list = constant_property_list(window);
    // A view into the list's vector, which is why the list is const and stays in scope for the
    // whole loop.
    std::span<const ListedProperty> rest(list.properties);
    while (!rest.empty()) {
        // The last stage takes what is left: 300 entries would run as 128, 128 and 44. As `n` is
        // never 0 inside the loop, `rest` shrinks each time and the loop ends.
        const std::size_t n = std::min(rest.size(), freeze_stage_size);
        // The strong reference is obtained anew for each stage from the window's own `self`, which
        // must already be set. If it comes back empty the run stops there, and properties frozen
        // by earlier stages stay constant; nothing is rolled back.
        if (!run_freeze_stage(window.self.upgrade(), rest.first(n)).ok) return false;
        rest = rest.subspan(n);
    }
    return true;
}

} // namespace larkspur::ui
