// The yardstick for the editor's frames: a scene like the main window drawn
// the plain immediate-mode way, straight on cairo and pango with nothing kept
// between frames. 1056 x 709: 23 knobs of 100 x 100 (a ring of 64 ticks, each
// turned and filled on its own, a dial, a needle, a caption and a read-out),
// 60 rounded rectangles with borders, 150 short texts; every text gets a new
// PangoLayout every frame. Drawn again either whole or one knob cell (its
// background, the knob with its ticks and its texts), as a hand-written
// editor repaints a knob that moved.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <iterator>

namespace larkspur::bench {

class PlainScene {
public:
    static constexpr int width = 1056;
    static constexpr int height = 709;
    static constexpr int knobs = 23;
    static constexpr int ticks = 64;
    static constexpr int boxes = 60;
    static constexpr int labels = 150;
    static constexpr double cell = 100;

    PlainScene() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cr_ = cairo_create(surface_);
        caption_font_ = pango_font_description_from_string("Inter Bold");
        pango_font_description_set_absolute_size(caption_font_, 10 * PANGO_SCALE);
        value_font_ = pango_font_description_from_string("DejaVu Sans Mono");
        pango_font_description_set_absolute_size(value_font_, 11 * PANGO_SCALE);
        for (int k = 0; k < knobs; ++k) values_[k] = double((k * 37) % 100) / 100.0;
    }
    ~PlainScene() {
        pango_font_description_free(caption_font_);
        pango_font_description_free(value_font_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    PlainScene(const PlainScene&) = delete;
    PlainScene& operator=(const PlainScene&) = delete;

    void draw_all() {
        cairo_set_source_rgb(cr_, 0x0B / 255.0, 0x10 / 255.0, 0x20 / 255.0);
        cairo_paint(cr_);
        for (int i = 0; i < boxes; ++i) draw_box(i);
        for (int i = 0; i < labels; ++i) draw_label(i);
        for (int k = 0; k < knobs; ++k) draw_knob(k);
        cairo_surface_flush(surface_);
    }

    // One knob at a new value: its cell cleared to what lies under it and the knob drawn again.
    void draw_knob_cell(int k, double value) {
        values_[k] = value;
        double x = 0, y = 0;
        knob_origin(k, x, y);
        cairo_save(cr_);
        cairo_rectangle(cr_, x, y, cell, cell);
        cairo_clip(cr_);
        set_rgb(0x0C0E24);
        cairo_paint(cr_);
        draw_knob(k);
        cairo_restore(cr_);
        cairo_surface_flush(surface_);
    }

    const unsigned char* pixels() { return cairo_image_surface_get_data(surface_); }

private:
    // Three rows of knobs, each with a band of boxes and texts under it.
    static void knob_origin(int k, double& x, double& y) {
        x = 28 + (k % 8) * 126.0;
        y = 50 + (k / 8) * 210.0;
    }
    static double band_top(int band) { return 158 + band * 210.0; }

    void set_rgb(unsigned rgb) {
        cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                             (rgb & 0xFF) / 255.0);
    }

    void rounded_rect(double x, double y, double w, double h, double r) {
        constexpr double pi = 3.14159265358979323846;
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, x + w - r, y + r, r, -pi / 2, 0);
        cairo_arc(cr_, x + w - r, y + h - r, r, 0, pi / 2);
        cairo_arc(cr_, x + r, y + h - r, r, pi / 2, pi);
        cairo_arc(cr_, x + r, y + r, r, pi, 3 * pi / 2);
        cairo_close_path(cr_);
    }

    // Six panels, then small boxes (read-outs, buttons) along the rows.
    void draw_box(int i) {
        double x, y, w, h, r;
        if (i < 6) {
            x = 16 + (i % 3) * 346.0;
            y = 40 + (i / 3) * 330.0;
            w = 332;
            h = 320;
            r = 12;
        } else {
            int j = i - 6; // 18 a band: two rows of nine
            x = 26 + (j % 9) * 114.0;
            y = band_top(j / 18) + 14 + (j / 9 % 2) * 40.0;
            w = 96;
            h = 20;
            r = 6;
        }
        cairo_new_path(cr_);
        rounded_rect(x, y, w, h, r);
        set_rgb(i < 6 ? 0x0C0E24 : 0x141833);
        cairo_fill_preserve(cr_);
        cairo_set_line_width(cr_, 1);
        set_rgb(0x2C3350);
        cairo_stroke(cr_);
    }

    // A text in a new layout, centred on (cx, cy).
    void draw_text(const char* text, const PangoFontDescription* font, double cx, double cy, unsigned rgb,
                   double spacing) {
        PangoLayout* layout = pango_cairo_create_layout(cr_);
        pango_layout_set_font_description(layout, font);
        if (spacing > 0) {
            PangoAttrList* attrs = pango_attr_list_new();
            pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(spacing * PANGO_SCALE)));
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
        }
        pango_layout_set_text(layout, text, -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        set_rgb(rgb);
        cairo_move_to(cr_, cx - w / 2.0, cy - h / 2.0);
        pango_cairo_show_layout(cr_, layout);
        g_object_unref(layout);
    }

    void draw_label(int i) {
        static constexpr const char* words[] = {"TIME",  "FEEDBACK", "MIX",    "TONE",      "DRIVE",
                                                "INPUT", "OUTPUT",   "ATTACK", "RELEASE",   "RATE",
                                                "DEPTH", "SUSTAIN",  "DECAY",  "THRESHOLD", "GATE",
                                                "SHAPE", "1/8",      "1/16",   "ON",        "SYNC"};
        double x = 60 + (i % 10) * 104.0; // 50 a band: five rows of ten
        double y = band_top(i / 50) + 10 + (i / 10 % 5) * 20.0;
        draw_text(words[i % std::size(words)], caption_font_, x, y, 0x96A7C3, 1);
    }

    void draw_knob(int k) {
        constexpr double pi = 3.14159265358979323846;
        double x = 0, y = 0;
        knob_origin(k, x, y);
        double cx = x + cell / 2, cy = y + 50;
        double v = values_[k];
        // The ring: every tick turned to its place and filled by itself.
        int lit = int(std::lround(v * (ticks - 1)));
        for (int i = 0; i < ticks; ++i) {
            cairo_save(cr_);
            cairo_translate(cr_, cx, cy);
            cairo_rotate(cr_, (double(i) / (ticks - 1) * 270.0 - 135.0) * pi / 180);
            cairo_new_path(cr_);
            rounded_rect(-1, -38, 2, 5, 1);
            set_rgb(i <= lit ? 0x24DDF2 : 0x252C49);
            cairo_fill(cr_);
            cairo_restore(cr_);
        }
        // The dial and its border.
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, 28, 0, 2 * pi);
        set_rgb(0x1B2140);
        cairo_fill_preserve(cr_);
        cairo_set_line_width(cr_, 1.5);
        set_rgb(v > 0.02 ? 0x24DDF2 : 0x3A4566);
        cairo_stroke(cr_);
        // The needle.
        double a = (v * 270.0 - 135.0) * pi / 180;
        cairo_new_path(cr_);
        cairo_move_to(cr_, cx + std::sin(a) * 8, cy - std::cos(a) * 8);
        cairo_line_to(cr_, cx + std::sin(a) * 24, cy - std::cos(a) * 24);
        cairo_set_line_width(cr_, 3);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        set_rgb(0x24DDF2);
        cairo_stroke(cr_);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        // Caption and read-out.
        static constexpr const char* captions[] = {"TIME",  "FEEDBACK", "MIX",   "TONE",
                                                   "DRIVE", "INPUT",    "OUTPUT"};
        draw_text(captions[k % std::size(captions)], caption_font_, cx, y + 6, 0x96A7C3, 1);
        char value[32];
        std::snprintf(value, sizeof value, "%.0f ms", v * 1000);
        draw_text(value, value_font_, cx, y + cell - 6, 0xE8EDF5, 0);
    }

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoFontDescription* caption_font_ = nullptr;
    PangoFontDescription* value_font_ = nullptr;
    double values_[knobs] = {};
};

} // namespace larkspur::bench
