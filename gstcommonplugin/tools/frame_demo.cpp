// Converts a generated I420 test picture (colour bars over a luma and
// chroma gradient) with the library's converter and writes it as a PNG.
// Usage: frame_demo OUTPUT.png
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "converter.h"

namespace {

// 640 x 360 keeps both sides even, so the I420 chroma planes are exactly 320 x 180 with no half
// block at the edges.
constexpr int kWidth = 640, kHeight = 360;

struct Yuv {
    uint8_t y, u, v;
};

// Studio-range BT.601 encoding of an RGB colour (the inverse of what the
// converter decodes), used only to make the test picture.
Yuv encode(double r, double g, double b)
{
    // Rounds to the nearest integer after limiting to 0..255, so colours outside the studio range
    // still give valid bytes.
    auto clamp = [](double x) { return (uint8_t)std::lround(x < 0 ? 0 : x > 255 ? 255 : x); };
    // The three weights sum to 219, so white (255, 255, 255) gives Y = 235 and black gives Y = 16.
    double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
    double u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
    double v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
    return {clamp(y), clamp(u), clamp(v)};
}

Yuv picture_at(int row, int x)
{
    // Eight bars at level 191, ending in black.
    static const double bars[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                      {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
    if (row < kHeight / 2) {
        // Integer division maps x = 0..639 onto bar 0..7: x = 80 gives 1, x = 639 gives 5112 / 640
        // = 7.
        const double *c = bars[x * 8 / kWidth];
        return encode(c[0], c[1], c[2]);
    }
    // Luma rises left to right; chroma sweeps through the hue circle
    // downwards.
    double t = (double)(row - kHeight / 2) / (kHeight / 2);
    // Luma runs from 16 at x = 0 to 235 at x = 639; chroma stays within 28..228. t goes from 0 to
    // 179/180, so 6.2832 t makes nearly one full turn.
    return {(uint8_t)(16 + x * 219 / (kWidth - 1)),
            (uint8_t)std::lround(128 + 100 * std::cos(t * 6.2832)),
            (uint8_t)std::lround(128 + 100 * std::sin(t * 6.2832))};
}

void put_chunk(std::FILE *f, const char *type, const std::vector<uint8_t> &data)
{
    // PNG chunk lengths are big-endian and count only the data, not the type or the CRC.
    uint8_t len[4] = {(uint8_t)(data.size() >> 24), (uint8_t)(data.size() >> 16),
                      (uint8_t)(data.size() >> 8), (uint8_t)data.size()};
    std::fwrite(len, 1, 4, f);
    std::fwrite(type, 1, 4, f);
    std::fwrite(data.data(), 1, data.size(), f);
    // The CRC covers the type and the data, not the length.
    uLong crc = crc32(0, (const Bytef *)type, 4);
    if (!data.empty())  // crc32 answers 0 for a null buffer
        crc = crc32(crc, data.data(), (uInt)data.size());
    uint8_t c[4] = {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc};
    std::fwrite(c, 1, 4, f);
}

// Writes 8-bit RGB rows (width * 3 bytes each) as a PNG.
bool write_png(const char *path, const uint8_t *rgb, int width, int height)
{
    std::vector<uint8_t> raw;
    for (int r = 0; r < height; r++) {
        // Every scanline starts with its filter type byte; 0 stores the bytes as they are.
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgb + (size_t)r * width * 3, rgb + (size_t)(r + 1) * width * 3);
    }
    // compressBound is the worst-case size; compress2 overwrites packed_size with the real length,
    // which the resize below keeps.
    uLongf packed_size = compressBound(raw.size());
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), raw.size(), 6) != Z_OK)
        return false;
    packed.resize(packed_size);

    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::fwrite(signature, 1, 8, f);
    // The 13-byte IHDR holds big-endian width and height, then bit depth 8, colour type 2 (RGB),
    // and compression, filter and interlace methods all 0.
    std::vector<uint8_t> header = {(uint8_t)(width >> 24), (uint8_t)(width >> 16),
                                   (uint8_t)(width >> 8),  (uint8_t)width,
                                   (uint8_t)(height >> 24), (uint8_t)(height >> 16),
                                   (uint8_t)(height >> 8), (uint8_t)height,
                                   8, 2, 0, 0, 0};  // 8 bits, RGB, no interlace
    put_chunk(f, "IHDR", header);
    put_chunk(f, "IDAT", packed);
    put_chunk(f, "IEND", {});
    // A failure to flush buffered data shows up in fclose, so the result depends on it.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        // Exit code 2 marks a usage error; 1 marks a failure to convert or write.
        return 2;
    }
    init_converter_tables();
    Converter *converter = create_converter(I420, BYTE_RGB);
    // A converter that cannot be sized or has no pixel store is refused before any frame is built.
    if (converter == nullptr || resize_converter(converter, kWidth, kHeight) <= 0 ||
        converter->pixels == nullptr) {
        std::fprintf(stderr, "frame_demo: cannot make a converter\n");
        return 1;
    }

    std::vector<uint8_t> frame(converter->expected_size);
    // Rows are rounded up to a multiple of 4 bytes; at this width the strides are 640 and 320, so
    // there is no padding.
    const int luma_stride = (kWidth + 3) & ~3, chroma_stride = (kWidth / 2 + 3) & ~3;
    for (int r = 0; r < kHeight; r++) {
        for (int x = 0; x < kWidth; x++) {
            Yuv p = picture_at(r, x);
            frame[(size_t)r * luma_stride + x] = p.y;
            // Each chroma sample is taken from the top-left pixel of its 2 x 2 block. For example,
            // r = 2 and x = 4 land at c = 1 * 320 + 2 = 322.
            if (r % 2 == 0 && x % 2 == 0) {
                size_t c = (size_t)(r / 2) * chroma_stride + x / 2;
                frame[converter->u_offset + c] = p.u;
                frame[converter->v_offset + c] = p.v;
            }
        }
    }
    // The result is read as tightly packed RGB rows of kWidth * 3 bytes, which is what write_png
    // expects.
    const uint8_t *rgb =
        (const uint8_t *)convert_image(converter, frame.data(), (int)frame.size());
    bool ok = rgb != nullptr && write_png(argv[1], rgb, kWidth, kHeight);
    destroy_converter(converter);
    if (!ok) {
        std::fprintf(stderr, "frame_demo: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("frame_demo: wrote a %dx%d I420 frame converted to RGB into %s\n", kWidth,
                kHeight, argv[1]);
    return 0;
}
