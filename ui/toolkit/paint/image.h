// Pixels in memory: what the painter draws into offscreen and what the window
// adapters copy to the screen. Premultiplied ARGB in native-endian 32-bit
// words, the layout both cairo's ARGB32 and GDI+'s PARGB use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/result.h"
#include "ui/toolkit/paint/geometry.h"

namespace larkspur::ui::paint {

class Painter;

class Image {
public:
    Image() = default;
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride_bytes() const { return width_ * 4; }
    std::uint32_t* data() { return pixels_.data(); }
    const std::uint32_t* data() const { return pixels_.data(); }
    std::uint32_t raw(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    // What the pixels take in memory (a shrunk image gives back what it no longer needs).
    std::size_t memory_bytes() const { return pixels_.capacity() * sizeof(std::uint32_t); }

    // Keeps nothing of the old pixels when the size changes.
    void resize(int width, int height);
    void fill(Color color);
    void fill_rect(const RectF& device_rect, Color color);
    // Straight (un-premultiplied) colour of one pixel; transparent black outside.
    Color pixel(int x, int y) const;
    // An 8-bit RGBA PNG (stored deflate blocks: large but dependency-free).
    Result<void> write_png(const std::filesystem::path& path) const;
    std::string encode_png() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// A block of whole pixels of an image: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct PixelSpan {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};
// The pixels that lie wholly inside `rect` (up to a rounding error), within the image.
PixelSpan whole_pixels(const RectF& rect, const Image& image);
// Copies the span's pixels from one image to another of the same size.
void copy_span(const Image& from, Image& to, const PixelSpan& span);

// A painter for an image, of the backend this program was built with. The
// painter starts with the identity transform and the whole image as its clip;
// the image must outlive it and must not be resized while it lives.
std::unique_ptr<Painter> create_image_painter(Image& image);

// An offscreen image and its painter: what tests draw into and probe.
class ImageTarget {
public:
    ImageTarget(int width, int height, Color background = {});
    ~ImageTarget();
    ImageTarget(const ImageTarget&) = delete;
    ImageTarget& operator=(const ImageTarget&) = delete;

    Painter& painter() { return *painter_; }
    Image& image() { return image_; }
    const Image& image() const { return image_; }
    // Flushes what the painter has drawn into the pixels.
    void flush();
    Color pixel(int x, int y);
    Result<void> write_png(const std::filesystem::path& path);
    // A fresh painter over the same pixels (drops the transform, clip and layers).
    void restart();

private:
    Image image_;
    std::unique_ptr<Painter> painter_;
};

} // namespace larkspur::ui::paint
