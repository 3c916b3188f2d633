// The formats beyond 8-bit 4:2:0: planar 4:2:2 (Y42B) and 4:4:4 (Y444),
// packed 4:2:2 (YUY2, UYVY), grey (GRAY8), RGB of 4 and 3 bytes a pixel and
// 10-bit 4:2:0 (I420_10LE, P010_10LE), through convert_planar_frame. Each in GStreamer's default
// layout and in a padded one with moved planes, at even and odd sizes,
// against a reference written from the format's sample positions and the
// colour formulas (every set), in every kernel set, into both outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "converter_frame.h"
#include "converter_test_util.h"

namespace {

using convtest::ConverterPtr;
using MakeConverter = ConverterPtr (*)(int, int, int, int);
const MakeConverter make_converter = convtest::make_any_size_converter;

struct Format {
    const char *name;
    int code;
};
const Format kFormats[] = {{"Y42B", Y42B},   {"Y444", Y444},   {"YUY2", YUY2},
                           {"UYVY", UYVY},   {"GRAY8", GRAY8}, {"RGB32", RGB32},
                           {"RGB24", RGB24}, {"I420_10LE", I420_10LE}, {"P010_10LE", P010_10LE}};

bool ten_bit(int code)
{
    return code == I420_10LE || code == P010_10LE;
}

// Where the samples of pixel (row, x) lie, from the format's definition:
// byte positions of Y, U, V (or R, G, B) relative to the layout's offsets.
struct Positions {
    size_t at[3];
};

Positions positions(int code, const PlanarFrameLayout &l, int row, int x)
{
    auto at = [&](int c, size_t sample_row, size_t byte) { return l.offset[c] + sample_row * l.stride[c] + byte; };
    const size_t r = (size_t)row, px = (size_t)x;
    switch (code) {
    case Y42B: return {{at(0, r, px), at(1, r, px / 2), at(2, r, px / 2)}};
    case Y444: return {{at(0, r, px), at(1, r, px), at(2, r, px)}};
    case YUY2:
    case UYVY: return {{at(0, r, 2 * px), at(1, r, 4 * (px / 2)), at(2, r, 4 * (px / 2))}};
    case GRAY8: return {{at(0, r, px), at(0, r, px), at(0, r, px)}};
    case I420_10LE: return {{at(0, r, 2 * px), at(1, r / 2, 2 * (px / 2)), at(2, r / 2, 2 * (px / 2))}};
    case P010_10LE: return {{at(0, r, 2 * px), at(1, r / 2, 4 * (px / 2)), at(2, r / 2, 4 * (px / 2))}};
    case RGB32: return {{at(0, r, 4 * px), at(1, r, 4 * px), at(2, r, 4 * px)}};
    default: /* RGB24 */ return {{at(0, r, 3 * px), at(1, r, 3 * px), at(2, r, 3 * px)}};
    }
}

// A 10-bit sample: the little-endian word's low 10 bits (I420_10LE; the
// bits above do not count) or high 10 bits (P010_10LE).
int sample10(int code, const std::vector<uint8_t> &frame, size_t at)
{
    const int word = frame[at] | frame[at + 1] << 8;
    return code == P010_10LE ? word >> 6 : word & 1023;
}

// The expected pixel: the formula for YUV, the samples themselves for grey
// and RGB.
yuvref::Rgb expected(int code, const std::vector<uint8_t> &frame, const PlanarFrameLayout &l, int row, int x,
                     const yuvref::Terms &terms, const yuvref::Terms10 &terms10)
{
    const Positions p = positions(code, l, row, x);
    if (ten_bit(code))
        return terms10.pixel(sample10(code, frame, p.at[0]), sample10(code, frame, p.at[1]),
                             sample10(code, frame, p.at[2]));
    const uint8_t a = frame[p.at[0]], b = frame[p.at[1]], c = frame[p.at[2]];
    if (code == GRAY8 || code == RGB32 || code == RGB24)
        return {a, b, c};
    return terms.pixel(a, b, c);
}

// The last byte any pixel's sample lies at, plus one.
size_t bytes_needed(int code, const PlanarFrameLayout &l)
{
    size_t end = 0;
    for (int row = 0; row < l.height; row++)
        for (int x : {l.width - 1, l.width - 2}) {
            if (x < 0)
                continue;
            for (size_t at : positions(code, l, row, x).at)
                end = std::max(end, at + (ten_bit(code) ? 2 : 1));
        }
    return end;
}

// GStreamer's default layout moved and padded: every stride 12 bytes
// longer; for planar formats the planes in the order V, U, Y from byte 5
// with gaps of 3, for single-plane ones the plane at byte 5.
PlanarFrameLayout padded_layout(int code, const PlanarFrameLayout &d)
{
    PlanarFrameLayout l = d;
    for (int c = 0; c < 3; c++)
        l.stride[c] = d.stride[c] + 12;
    if (code == Y42B || code == Y444 || code == I420_10LE) {
        size_t at = 5;
        for (int c = 2; c >= 0; c--) {
            l.offset[c] = at;
            at += l.stride[c] * (size_t)d.height + 3;
        }
    } else {
        for (int c = 0; c < 3; c++)
            l.offset[c] = 5 + d.offset[c];
    }
    return l;
}

// The default layouts gst_video_info_set_format gives (strides, plane
// offsets, size; the packed formats' and RGB's component offsets).
struct DefaultCase {
    int code, width, height;
    size_t stride[3], offset[3], size;
};
const DefaultCase kDefaults[] = {
    {Y42B, 175, 101, {176, 88, 88}, {0, 17776, 26664}, 35552},
    {Y42B, 3, 5, {4, 4, 4}, {0, 20, 40}, 60},
    {Y444, 175, 101, {176, 176, 176}, {0, 17776, 35552}, 53328},
    {YUY2, 175, 101, {352, 352, 352}, {0, 1, 3}, 35552},
    {UYVY, 3, 5, {8, 8, 8}, {1, 0, 2}, 40},
    {GRAY8, 175, 101, {176, 176, 176}, {0, 0, 0}, 17776},
    {RGB32, 175, 101, {700, 700, 700}, {2, 1, 0}, 70700},
    {RGB24, 175, 101, {528, 528, 528}, {0, 1, 2}, 53328},
    {I420_10LE, 175, 101, {352, 176, 176}, {0, 35904, 44880}, 53856},
    {I420_10LE, 3, 5, {8, 4, 4}, {0, 48, 60}, 72},
    {P010_10LE, 175, 101, {352, 352, 352}, {0, 35904, 35906}, 53856},
};

TEST(ConverterFormats, DefaultLayoutIsGStreamers)
{
    for (const DefaultCase &k : kDefaults) {
        SCOPED_TRACE(::testing::Message() << k.code << " " << k.width << "x" << k.height);
        PlanarFrameLayout l;
        ASSERT_TRUE(planar_frame_default_layout(k.code, k.width, k.height, &l));
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(l.stride[c], k.stride[c]) << c;
            EXPECT_EQ(l.offset[c], k.offset[c]) << c;
        }
        ConverterPtr conv = make_converter(k.code, INT_SRGB, k.width, k.height);
        EXPECT_EQ((size_t)conv->expected_size, k.size);
    }
}

// Every format, layout, size, kernel set, colour set and output against the
// reference; a frame one byte shorter than the last sample is refused with
// nothing written.
TEST(ConverterFormats, EveryLayoutMatchesTheReference)
{
    const int sizes[][2] = {{1, 1}, {3, 5}, {64, 6}, {175, 9}};
    std::mt19937 rng(4242);
    for (const YuvRowKernels *set : convtest::kernel_sets()) {
        convtest::KernelScope scope(set);
        for (const Format &format : kFormats) {
            for (const auto &size : sizes) {
                PlanarFrameLayout natural;
                ASSERT_TRUE(planar_frame_default_layout(format.code, size[0], size[1], &natural));
                for (bool padded : {false, true}) {
                    const PlanarFrameLayout l = padded ? padded_layout(format.code, natural) : natural;
                    std::vector<uint8_t> frame(bytes_needed(format.code, l));
                    for (uint8_t &b : frame)
                        b = (uint8_t)rng();
                    for (const yuvref::Formula &f : yuvref::formulas()) {
                        const yuvref::Terms terms(f);
                        const yuvref::Terms10 terms10(f);
                        for (int opf : {INT_SRGB, BYTE_RGB}) {
                            SCOPED_TRACE(::testing::Message()
                                         << set->name << " " << format.name << " " << size[0] << "x" << size[1]
                                         << (padded ? " padded " : " default ") << f.name << " -> "
                                         << convtest::code_name(opf));
                            ConverterPtr c = make_converter(format.code, opf, size[0], size[1]);
                            ASSERT_NE(c->pixels, nullptr);
                            std::memset(c->pixels, 0x5a, (size_t)c->pixels_size);
                            ASSERT_EQ(convert_planar_frame(c.get(), &l, f.colours, frame.data(), frame.size() - 1),
                                      nullptr);
                            ASSERT_EQ(c->pixels[0], 0x5a);
                            ASSERT_EQ(convert_planar_frame(c.get(), &l, f.colours, frame.data(), frame.size()),
                                      c->pixels);
                            int bad = 0;
                            for (int row = 0; row < size[1]; row++)
                                for (int x = 0; x < size[0]; x++) {
                                    const yuvref::Rgb want = expected(format.code, frame, l, row, x, terms, terms10);
                                    const bool alpha_ok =
                                        opf != INT_SRGB || convtest::output_alpha(c.get(), row, x) == 0xff;
                                    if ((!(convtest::output_pixel(c.get(), row, x) == want) || !alpha_ok) &&
                                        ++bad <= 3)
                                        ADD_FAILURE() << "pixel (" << x << ", " << row << ")";
                                }
                        }
                    }
                }
            }
        }
    }
}

// convert_image reads the default layout with the BT.601 limited-range
// set: the same store as convert_planar_frame.
TEST(ConverterFormats, ConvertImageReadsTheDefaultLayout)
{
    for (const Format &format : kFormats) {
        SCOPED_TRACE(format.name);
        ConverterPtr a = make_converter(format.code, INT_SRGB, 6, 4);
        ConverterPtr b = make_converter(format.code, INT_SRGB, 6, 4);
        PlanarFrameLayout l;
        ASSERT_TRUE(planar_frame_default_layout(format.code, 6, 4, &l));
        std::vector<uint8_t> frame((size_t)a->expected_size);
        for (size_t i = 0; i < frame.size(); i++)
            frame[i] = (uint8_t)(i * 37 + 11);
        ASSERT_EQ(convert_image(a.get(), frame.data(), a->expected_size), a->pixels);
        ASSERT_EQ(convert_planar_frame(b.get(), &l, COLOURS_BT601_LIMITED, frame.data(), frame.size()), b->pixels);
        EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, (size_t)a->pixels_size));
    }
}

// 10-bit samples that are 4 times 8-bit ones convert exactly as the 8-bit
// frame does (the 10-bit terms are the 8-bit ones at 4 times the sample).
TEST(ConverterFormats, TenBitFramesOfEightBitValuesGiveTheEightBitPixels)
{
    const int w = 37, h = 7;
    for (const YuvRowKernels *set : convtest::kernel_sets()) {
        convtest::KernelScope scope(set);
        for (auto pair : {std::pair<int, int>{I420_10LE, I420}, {P010_10LE, NV12}}) {
            PlanarFrameLayout l8, l10;
            ASSERT_TRUE(planar_frame_default_layout(pair.second, w, h, &l8));
            ASSERT_TRUE(planar_frame_default_layout(pair.first, w, h, &l10));
            ConverterPtr eight = make_converter(pair.second, INT_SRGB, w, h);
            ConverterPtr ten = make_converter(pair.first, INT_SRGB, w, h);
            std::vector<uint8_t> f8((size_t)eight->expected_size), f10((size_t)ten->expected_size);
            std::mt19937 rng(pair.first);
            for (uint8_t &b : f8)
                b = (uint8_t)rng();
            // Every 8-bit sample into its place of the 10-bit frame.
            const int shift = pair.first == P010_10LE ? 8 : 2;
            for (int row = 0; row < h; row++)
                for (int x = 0; x < w; x++) {
                    const size_t y8 = l8.offset[0] + (size_t)row * l8.stride[0] + x;
                    const size_t c8 = (size_t)(row / 2) * l8.stride[1] + (size_t)(x / 2) * (pair.second == NV12 ? 2 : 1);
                    const Positions p10 = positions(pair.first, l10, row, x);
                    const uint8_t values[3] = {f8[y8], f8[l8.offset[1] + c8], f8[l8.offset[2] + c8]};
                    for (int c = 0; c < 3; c++) {
                        const int word = values[c] << shift;
                        f10[p10.at[c]] = (uint8_t)word;
                        f10[p10.at[c] + 1] = (uint8_t)(word >> 8);
                    }
                }
            for (int colours : {COLOURS_BT601_LIMITED, COLOURS_BT2020_FULL}) {
                SCOPED_TRACE(::testing::Message() << set->name << " " << convtest::code_name(pair.first) << " "
                                                  << colours);
                ASSERT_EQ(convert_planar_frame(eight.get(), &l8, colours, f8.data(), f8.size()), eight->pixels);
                ASSERT_EQ(convert_planar_frame(ten.get(), &l10, colours, f10.data(), f10.size()), ten->pixels);
                EXPECT_EQ(0, std::memcmp(eight->pixels, ten->pixels, (size_t)eight->pixels_size));
            }
        }
    }
}

}  // namespace
