/*
 * Keeps an image as one row-major vector of premultiplied words and turns it into a PNG with no
 * compression library. Straight colours are premultiplied when filled in and divided back by
 * pixel(), which encode_png() also reads through. ImageTarget ties an image to a painter working
 * on its pixels; its own pixel() and write_png() flush that painter first so that they see pending
 * drawing.
 */
#include "ui/toolkit/paint/image.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/platform.h"
#include "ui/toolkit/paint/painter.h"

namespace larkspur::ui::paint {
namespace {

// Rounds each product to the nearest step: 200 at alpha 128 gives (25600 + 127) / 255 = 100. A
// channel never exceeds alpha.
std::uint32_t premultiplied(Color c) {
    auto pm = [&](std::uint8_t v) { return std::uint32_t((v * c.a + 127) / 255); };
    return (std::uint32_t(c.a) << 24) | (pm(c.r) << 16) | (pm(c.g) << 8) | pm(c.b);
}

const std::array<std::uint32_t, 256>& crc_table() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Starting at `from` lets put_chunk() leave out the length it has already written.
std::uint32_t crc32(const std::string& data, std::size_t from) {
    std::uint32_t c = 0xFFFFFFFFu;
    const auto& t = crc_table();
    for (std::size_t i = from; i < data.size(); ++i)
        c = t[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG wants its integers and zlib its checksum.
void put_u32(std::string& out, std::uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// The length counts the body alone, while the checksum covers type and body, so `start` is taken
// between the two. `type` must have four characters.
void put_chunk(std::string& out, const char* type, const std::string& body) {
    put_u32(out, std::uint32_t(body.size()));
    std::size_t start = out.size();
    out.append(type, 4);
    out += body;
    put_u32(out, crc32(out, start));
}

} // namespace

Image::Image(int width, int height) {
    resize(width, height);
}

// Negative sizes become 0. Either path zeroes every pixel, even when the size stays the same.
void Image::resize(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    const std::size_t n = std::size_t(width_) * std::size_t(height_);
    // A much smaller image gives its memory back: assign keeps the capacity,
    // and a window shrunk after a huge size kept gigabytes.
    if (n < pixels_.capacity() / 2) {
        // The temporary takes the old storage and frees it at the end of the statement. From 1000
        // x 1000, going to 400 x 400 reallocates (160000 < 500000), while 800 x 800 keeps the
        // capacity.
        std::vector<std::uint32_t>(n, 0).swap(pixels_);
        return;
    }
    pixels_.assign(n, 0);
}

void Image::fill(Color color) {
    std::fill(pixels_.begin(), pixels_.end(), premultiplied(color));
}

// Overwrites without blending and rounds outwards: x 1.2 with width 2 fills columns 1 to 3.
void Image::fill_rect(const RectF& r, Color color) {
    int x0 = std::max(0, int(std::floor(r.x))), y0 = std::max(0, int(std::floor(r.y)));
    int x1 = std::min(width_, int(std::ceil(r.right()))), y1 = std::min(height_, int(std::ceil(r.bottom())));
    std::uint32_t v = premultiplied(color);
    for (int y = y0; y < y1; ++y)
        std::fill(pixels_.begin() + std::ptrdiff_t(y) * width_ + x0,
                  pixels_.begin() + std::ptrdiff_t(y) * width_ + x1, v);
}

PixelSpan whole_pixels(const RectF& rect, const Image& image) {
    if (rect.empty()) return {};
    constexpr float slack = 1e-3f;
    // Rounds inwards, so 0.5 to 3.5 gives columns 1 and 2. The slack keeps a pixel whose edge is
    // off by float error: a right edge of 9.9996 still counts as 10.
    PixelSpan s{int(std::ceil(rect.x - slack)), int(std::ceil(rect.y - slack)),
                int(std::floor(rect.right() + slack)), int(std::floor(rect.bottom() + slack))};
    s.x0 = std::max(s.x0, 0);
    s.y0 = std::max(s.y0, 0);
    s.x1 = std::min(s.x1, image.width());
    s.y1 = std::min(s.y1, image.height());
    return s;
}

// One offset serves both images, hence the equal sizes; otherwise nothing is copied. The span must
// already lie within them, as whole_pixels() leaves it.
void copy_span(const Image& from, Image& to, const PixelSpan& span) {
    if (span.empty() || from.width() != to.width() || from.height() != to.height()) return;
    const std::size_t n = std::size_t(span.x1 - span.x0);
    for (int y = span.y0; y < span.y1; ++y) {
        const std::size_t at = std::size_t(y) * std::size_t(to.width()) + std::size_t(span.x0);
        std::copy_n(from.data() + at, n, to.data() + at);
    }
}

Color Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    std::uint32_t v = raw(x, y);
    std::uint8_t a = std::uint8_t(v >> 24);
    // Also keeps the division below away from zero.
    if (a == 0) return {};
    // Rounding twice can lose a step: 200 at alpha 128 is stored as 100 and comes back as (25500 +
    // 64) / 128 = 199. The cap holds channels that exceed their alpha.
    auto un = [&](std::uint32_t c) {
        return std::uint8_t(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return {un((v >> 16) & 0xFF), un((v >> 8) & 0xFF), un(v & 0xFF), a};
}

std::string Image::encode_png() const {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_u32(ihdr, std::uint32_t(width_));
    put_u32(ihdr, std::uint32_t(height_));
    ihdr += char(8); // bit depth
    ihdr += char(6); // RGBA
    ihdr += std::string(3, '\0');
    put_chunk(out, "IHDR", ihdr);

    // Raw scanlines, each with filter byte 0.
    std::string raw_rows;
    raw_rows.reserve(std::size_t(height_) * (std::size_t(width_) * 4 + 1));
    for (int y = 0; y < height_; ++y) {
        raw_rows += '\0';
        for (int x = 0; x < width_; ++x) {
            Color c = pixel(x, y);
            raw_rows += char(c.r);
            raw_rows += char(c.g);
            raw_rows += char(c.b);
            raw_rows += char(c.a);
        }
    }
    // zlib stream of stored blocks, then the Adler-32 of the raw data.
    std::string z;
    z += char(0x78);
    z += char(0x01);
    std::size_t pos = 0;
    // A stored block's length has 16 bits, so 80200 bytes become blocks of 65535 and 14665, with
    // only the second marked last. Running the body first gives even empty data its final block.
    do {
        std::size_t n = std::min<std::size_t>(65535, raw_rows.size() - pos);
        bool last = pos + n == raw_rows.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        // The length is repeated inverted, and both are low byte first, unlike the checksum.
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(raw_rows, pos, n);
        pos += n;
    } while (pos < raw_rows.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw_rows) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(z, (b << 16) | a);
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    return out;
}

// Refuses an empty image here because encode_png() does not check.
Result<void> Image::write_png(const std::filesystem::path& path) const {
    if (width_ <= 0 || height_ <= 0) return make_error("cannot write an empty image to " + path.string());
    return platform::write_file_atomically(path, encode_png());
}

ImageTarget::ImageTarget(int width, int height, Color background) : image_(width, height) {
    image_.fill(background);
    painter_ = create_image_painter(image_);
}

// Defined where Painter is complete, as unique_ptr needs. The painter is declared after the image,
// so it is destroyed first.
ImageTarget::~ImageTarget() = default;

void ImageTarget::flush() {
    painter_->flush();
}

Color ImageTarget::pixel(int x, int y) {
    flush();
    return image_.pixel(x, y);
}

Result<void> ImageTarget::write_png(const std::filesystem::path& path) {
    flush();
    return image_.write_png(path);
}

// The old painter goes before the new one is made, so two never share the pixels.
void ImageTarget::restart() {
    painter_.reset();
    painter_ = create_image_painter(image_);
}

} // namespace larkspur::ui::paint
