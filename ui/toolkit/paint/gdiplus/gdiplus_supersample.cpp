// Smoothing for a GDI+ that fills whole pixels: some implementations ignore
// the smoothing mode, so small rotated shapes (a knob ring's ticks, a
// needle) come out as ragged steps, and put every glyph on a whole pixel, so
// the gaps between letters differ by a pixel. The painter then draws such a
// shape or text at four times the resolution and averages each block of
// pixels into one.
#include <cstdint>
#include <unordered_map>

#include "ui/toolkit/paint/gdiplus/gdiplus_common.h"
#include "platform/thread_owned.h"

namespace larkspur::ui::paint {
namespace {

// Finished shapes by key: the window draws the same ticks and captions frame
// after frame. Cleared whole when full.
constexpr std::size_t finished_limit = 2048;

struct FinishedShapes {
    std::unordered_map<std::string, std::unique_ptr<Gdiplus::Bitmap>> by_key;
};

// Per UI thread; not a thread_local with a destructor (unsafe in this build).
std::unordered_map<std::string, std::unique_ptr<Gdiplus::Bitmap>>& finished() {
    return platform::thread_owned<FinishedShapes>().by_key;
}

void put(Gdiplus::Graphics& target, Gdiplus::Bitmap& bitmap, const RectF& box) {
    // Pixels to pixels, under the target's clip.
    const float w = float(bitmap.GetWidth()), h = float(bitmap.GetHeight());
    Gdiplus::GraphicsState state = target.Save();
    target.ResetTransform();
    target.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
    target.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    target.DrawImage(&bitmap, Gdiplus::RectF(box.x, box.y, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
    target.Restore(state);
}

} // namespace

bool gdiplus_fills_smooth() {
    static const bool smooth = [] {
        ensure_gdiplus();
        Gdiplus::Bitmap probe(8, 8, PixelFormat32bppPARGB);
        {
            Gdiplus::Graphics g(&probe);
            g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
            g.Clear(Gdiplus::Color(0, 0, 0, 0));
            Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
            // A slanted edge crosses pixels part way: smoothed, some are partly covered.
            Gdiplus::PointF corners[3] = {{0.3f, 0.2f}, {7.7f, 0.6f}, {0.5f, 7.4f}};
            g.FillPolygon(&white, corners, 3);
            g.Flush(Gdiplus::FlushIntentionSync);
        }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                Gdiplus::Color c;
                probe.GetPixel(x, y, &c);
                if (c.GetA() > 16 && c.GetA() < 240) return true;
            }
        return false;
    }();
    return smooth;
}

bool gdiplus_glyphs_snap() {
    static const bool snap = [] {
        ensure_gdiplus();
        Gdiplus::Font font(Gdiplus::FontFamily::GenericSansSerif(), 12, Gdiplus::FontStyleBold,
                           Gdiplus::UnitPixel);
        // The same letter a little right of the first: placed at fractions of
        // a pixel, its edge pixels change.
        auto draw_at = [&](float x, std::uint32_t* out) {
            Gdiplus::Bitmap bitmap(16, 16, PixelFormat32bppPARGB);
            {
                Gdiplus::Graphics g(&bitmap);
                g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
                g.SetPageUnit(Gdiplus::UnitPixel);
                g.Clear(Gdiplus::Color(0, 0, 0, 0));
                Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
                const UINT16 letter = L'I';
                Gdiplus::PointF at(x, 12);
                g.DrawDriverString(&letter, 1, &font, &white, &at, Gdiplus::DriverStringOptionsCmapLookup,
                                   nullptr);
                g.Flush(Gdiplus::FlushIntentionSync);
            }
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    Gdiplus::Color c;
                    bitmap.GetPixel(x, y, &c);
                    out[y * 16 + x] = c.GetValue();
                }
        };
        std::uint32_t a[256], b[256];
        draw_at(4.0f, a);
        draw_at(4.4f, b);
        for (int i = 0; i < 256; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }();
    return snap;
}

void draw_supersampled(Gdiplus::Graphics& target, const RectF& box, const Affine& to_pixels, int factor,
                       std::string_view key, const std::function<void(Gdiplus::Graphics&)>& draw) {
    const int w = int(box.width), h = int(box.height);
    if (w <= 0 || h <= 0 || factor < 1) return;
    std::string full;
    if (!key.empty()) {
        full = key;
        const float placement[] = {to_pixels.a,   to_pixels.b,         to_pixels.c,
                                   to_pixels.d,   to_pixels.e - box.x, to_pixels.f - box.y,
                                   float(factor), box.width,           box.height};
        append_key(full, placement);
        auto it = finished().find(full);
        if (it != finished().end()) {
            put(target, *it->second, box);
            return;
        }
    }
    Gdiplus::Bitmap big(w * factor, h * factor, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics g(&big);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        g.SetCompositingQuality(Gdiplus::CompositingQualityHighSpeed);
        g.SetPageUnit(Gdiplus::UnitPixel);
        g.Clear(Gdiplus::Color(0, 0, 0, 0));
        const Affine m =
            Affine::scaling(float(factor), float(factor)) * Affine::translation(-box.x, -box.y) * to_pixels;
        Gdiplus::Matrix gm(m.a, m.b, m.c, m.d, m.e, m.f);
        g.SetTransform(&gm);
        draw(g);
        g.Flush(Gdiplus::FlushIntentionSync);
    }
    auto small_bitmap = std::make_unique<Gdiplus::Bitmap>(w, h, PixelFormat32bppPARGB);
    Gdiplus::Bitmap& small = *small_bitmap;
    Gdiplus::Rect all_big(0, 0, w * factor, h * factor), all_small(0, 0, w, h);
    Gdiplus::BitmapData from, to;
    if (big.LockBits(&all_big, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &from) != Gdiplus::Ok)
        return;
    if (small.LockBits(&all_small, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &to) != Gdiplus::Ok) {
        big.UnlockBits(&from);
        return;
    }
    // Premultiplied channels average straight: the mean of the block's coverage.
    const std::uint32_t n = std::uint32_t(factor * factor);
    for (int y = 0; y < h; ++y) {
        auto* out =
            reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(to.Scan0) + std::ptrdiff_t(y) * to.Stride);
        for (int x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < factor; ++sy) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(
                    static_cast<const BYTE*>(from.Scan0) + std::ptrdiff_t(y * factor + sy) * from.Stride);
                for (int sx = 0; sx < factor; ++sx) {
                    std::uint32_t p = row[x * factor + sx];
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            }
            std::uint32_t px = 0;
            for (int c = 0; c < 4; ++c) px |= ((sum[c] + n / 2) / n) << (8 * c);
            out[x] = px;
        }
    }
    small.UnlockBits(&to);
    big.UnlockBits(&from);
    put(target, small, box);
    if (!full.empty()) {
        if (finished().size() >= finished_limit) finished().clear();
        finished().emplace(std::move(full), std::move(small_bitmap));
    }
}

} // namespace larkspur::ui::paint
