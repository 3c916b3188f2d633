// Frames of any 4:2:0 layout through convert_planar_frame: GStreamer's
// default layout for odd sizes, padded strides and moved planes, and the
// layouts that must be refused without a byte read outside the frame.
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

bool semi_planar(int ipf)
{
    return ipf == NV12 || ipf == NV21;
}

// The expected store for a frame of ipf read through layout with formula f.
std::vector<yuvref::Rgb> reference(int ipf, const std::vector<uint8_t> &frame,
                                   const PlanarFrameLayout &l, const yuvref::Formula &f)
{
    yuvref::Terms t(f);
    const size_t step = semi_planar(ipf) ? 2 : 1;
    std::vector<yuvref::Rgb> want;
    for (int row = 0; row < l.height; row++) {
        for (int x = 0; x < l.width; x++) {
            size_t c = (size_t)(row / 2) * l.stride[1] + x / 2 * step;
            size_t cv = (size_t)(row / 2) * l.stride[2] + x / 2 * step;
            want.push_back(t.pixel(frame[l.offset[0] + (size_t)row * l.stride[0] + x],
                                   frame[l.offset[1] + c], frame[l.offset[2] + cv]));
        }
    }
    return want;
}

// Counts the pixels of the store that differ from want (alpha included).
int differences(const Converter *c, const std::vector<yuvref::Rgb> &want)
{
    int bad = 0;
    for (int row = 0; row < c->height; row++) {
        for (int x = 0; x < c->width; x++) {
            bool alpha_ok = c->opf != INT_SRGB || convtest::output_alpha(c, row, x) == 0xff;
            if (!(convtest::output_pixel(c, row, x) == want[(size_t)row * c->width + x]) ||
                !alpha_ok)
                bad++;
        }
    }
    return bad;
}

struct DefaultLayoutCase {
    int width, height;
    size_t luma_stride, chroma_stride, first_chroma, second_chroma, size;
};

// The layouts gst_video_info_set_format gives I420 (YV12 swaps the chroma
// planes): chroma planes of ceil(w / 2) x ceil(h / 2), rows padded to 4
// bytes, the luma plane taking an even number of rows.
const DefaultLayoutCase kDefaultLayouts[] = {
    {1, 1, 4, 4, 8, 12, 16},
    {3, 5, 4, 4, 24, 36, 48},
    {175, 101, 176, 88, 17952, 22440, 26928},
    {1919, 1079, 1920, 960, 2073600, 2592000, 3110400},
    {320, 240, 320, 160, 76800, 96000, 115200},
    {174, 100, 176, 88, 17600, 22000, 26400},
};

// The layouts gst_video_info_set_format gives NV12 (NV21 swaps U and V):
// one plane of ceil(h / 2) rows of pairs with the luma plane's stride.
const DefaultLayoutCase kSemiPlanarLayouts[] = {
    {1, 1, 4, 4, 8, 9, 12},
    {3, 5, 4, 4, 24, 25, 36},
    {175, 101, 176, 176, 17952, 17953, 26928},
    {1920, 1080, 1920, 1920, 2073600, 2073601, 3110400},
    {174, 100, 176, 176, 17600, 17601, 26400},
};

TEST(ConverterLayout, DefaultLayoutIsGStreamersAndTheConvertersOwn)
{
    // Each table with its two codes, the one whose U comes first first.
    struct Family {
        const DefaultLayoutCase *cases;
        size_t count;
        int u_first, v_first;
    };
    const Family families[] = {
        {kDefaultLayouts, sizeof kDefaultLayouts / sizeof *kDefaultLayouts, I420, YV12},
        {kSemiPlanarLayouts, sizeof kSemiPlanarLayouts / sizeof *kSemiPlanarLayouts, NV12, NV21},
    };
    for (const Family &family : families) {
        for (size_t i = 0; i < family.count; i++) {
            const DefaultLayoutCase &k = family.cases[i];
            for (int ipf : {family.u_first, family.v_first}) {
                SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << " "
                                                  << convtest::code_name(ipf));
                PlanarFrameLayout l;
                ASSERT_TRUE(planar_frame_default_layout(ipf, k.width, k.height, &l));
                EXPECT_EQ(l.offset[0], 0u);
                EXPECT_EQ(l.stride[0], k.luma_stride);
                EXPECT_EQ(l.stride[1], k.chroma_stride);
                EXPECT_EQ(l.stride[2], k.chroma_stride);
                bool u_first = ipf == family.u_first;
                EXPECT_EQ(l.offset[1], u_first ? k.first_chroma : k.second_chroma);
                EXPECT_EQ(l.offset[2], u_first ? k.second_chroma : k.first_chroma);

                ConverterPtr c = make_converter(ipf, INT_SRGB, k.width, k.height);
                EXPECT_EQ((size_t)c->expected_size, k.size);
                EXPECT_EQ((size_t)c->u_offset, l.offset[1]);
                EXPECT_EQ((size_t)c->v_offset, l.offset[2]);
                EXPECT_EQ(c->pixels_stride, 4 * k.width);
            }
        }
    }
    PlanarFrameLayout untouched;
    EXPECT_FALSE(planar_frame_default_layout(INT_SRGB, 2, 2, &untouched));
    EXPECT_FALSE(planar_frame_default_layout(I420, 0, 2, &untouched));
    EXPECT_FALSE(planar_frame_default_layout(I420, 2, -2, &untouched));
    EXPECT_FALSE(planar_frame_default_layout(I420, 65536, 65536, &untouched)); // beyond 31 bits
}

// Odd and even sizes in the default layout, frames of exactly their size
// (the sanitizers see a read past the end), every kernel set, two colour
// sets, both outputs.
TEST(ConverterLayout, OddSizesConvertEveryPixel)
{
    const int sizes[][2] = {{1, 1}, {3, 5}, {1, 6}, {175, 101}, {33, 3}, {1919, 1079}};
    std::mt19937 rng(99);
    for (const YuvRowKernels *set : convtest::kernel_sets()) {
        convtest::KernelScope scope(set);
        for (const auto &size : sizes) {
            for (int colours : {COLOURS_BT709_LIMITED, COLOURS_BT601_FULL}) {
                const yuvref::Formula &f = yuvref::formulas()[colours];
                // Each planar code once, the semi-planar ones into both outputs.
                for (auto codes : {std::pair<int, int>{I420, INT_SRGB}, {YV12, BYTE_RGB},
                                   {NV12, INT_SRGB}, {NV12, BYTE_RGB}, {NV21, INT_SRGB},
                                   {NV21, BYTE_RGB}}) {
                    const int ipf = codes.first, opf = codes.second;
                    SCOPED_TRACE(::testing::Message()
                                 << set->name << " " << size[0] << "x" << size[1] << " " << f.name
                                 << " " << convtest::code_name(ipf) << " -> "
                                 << convtest::code_name(opf));
                    ConverterPtr c = make_converter(ipf, opf, size[0], size[1]);
                    ASSERT_NE(c->pixels, nullptr);
                    PlanarFrameLayout l;
                    ASSERT_TRUE(planar_frame_default_layout(ipf, size[0], size[1], &l));
                    std::vector<uint8_t> frame((size_t)c->expected_size);
                    for (uint8_t &b : frame)
                        b = (uint8_t)rng();
                    ASSERT_EQ(convert_planar_frame(c.get(), &l, colours, frame.data(), frame.size()),
                              c->pixels);
                    EXPECT_EQ(differences(c.get(), reference(ipf, frame, l, f)), 0);
                }
            }
        }
    }
}

// The same picture with padded rows and the planes in another order and
// apart gives the same pixels as in the default layout; for even sizes and
// BT.601 limited range both equal convert_image's store.
TEST(ConverterLayout, PaddedStridesAndMovedPlanesGiveTheSamePixels)
{
    for (const YuvRowKernels *set : convtest::kernel_sets()) {
        convtest::KernelScope scope(set);
        for (const auto &size : {std::pair<int, int>{37, 9}, {64, 6}, {130, 4}}) {
            SCOPED_TRACE(::testing::Message() << set->name << " " << size.first << "x" << size.second);
            const int w = size.first, h = size.second, cw = (w + 1) / 2, ch = (h + 1) / 2;
            PlanarFrameLayout compact;
            ASSERT_TRUE(planar_frame_default_layout(I420, w, h, &compact));
            std::vector<uint8_t> packed(compact.offset[2] + compact.stride[2] * ch);

            // V plane first, then Y, then U, each row padded and each plane
            // followed by a gap; padding bytes hold a value no pixel uses.
            PlanarFrameLayout padded;
            padded.width = w;
            padded.height = h;
            padded.stride[2] = (size_t)cw + 13;
            padded.offset[2] = 5;
            padded.stride[0] = (size_t)w + 64;
            padded.offset[0] = padded.offset[2] + padded.stride[2] * ch + 7;
            padded.stride[1] = (size_t)cw + 3;
            padded.offset[1] = padded.offset[0] + padded.stride[0] * h + 11;
            std::vector<uint8_t> spread(padded.offset[1] + padded.stride[1] * (ch - 1) + cw, 0xee);

            std::mt19937 rng(w * 131 + h);
            for (int p = 0; p < 3; p++) {
                int rows = p == 0 ? h : ch, cols = p == 0 ? w : cw;
                for (int r = 0; r < rows; r++)
                    for (int x = 0; x < cols; x++) {
                        uint8_t b = (uint8_t)(rng() % 200 + 20);
                        packed[compact.offset[p] + (size_t)r * compact.stride[p] + x] = b;
                        spread[padded.offset[p] + (size_t)r * padded.stride[p] + x] = b;
                    }
            }
            for (int colours : {COLOURS_BT601_LIMITED, COLOURS_BT2020_LIMITED}) {
                ConverterPtr a = make_converter(I420, INT_SRGB, w, h);
                ConverterPtr b = make_converter(I420, INT_SRGB, w, h);
                ASSERT_EQ(convert_planar_frame(a.get(), &compact, colours, packed.data(),
                                               packed.size()),
                          a->pixels);
                ASSERT_EQ(convert_planar_frame(b.get(), &padded, colours, spread.data(),
                                               spread.size()),
                          b->pixels);
                EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, (size_t)a->pixels_size));
                EXPECT_EQ(differences(b.get(), reference(I420, spread, padded, yuvref::formulas()[colours])),
                          0);
                if (colours == COLOURS_BT601_LIMITED && w % 2 == 0 && h % 2 == 0) {
                    ConverterPtr old = make_converter(I420, INT_SRGB, w, h);
                    ASSERT_EQ(convert_image(old.get(), packed.data(), old->expected_size),
                              old->pixels);
                    EXPECT_EQ(0, std::memcmp(a->pixels, old->pixels, (size_t)a->pixels_size));
                }
            }
        }
    }
}

// One picture as compact I420 and as NV12 and NV21 with padded rows and
// planes apart (as a GstVideoMeta may place them): all three give the same
// store, byte for byte, in every kernel set and output.
TEST(ConverterLayout, SemiPlanarFramesGiveThePixelsOfTheSamePlanarFrame)
{
    for (const YuvRowKernels *set : convtest::kernel_sets()) {
        convtest::KernelScope scope(set);
        for (const auto &size : {std::pair<int, int>{37, 9}, {64, 6}, {130, 4}, {1, 3}}) {
            const int w = size.first, h = size.second, cw = (w + 1) / 2, ch = (h + 1) / 2;
            PlanarFrameLayout planar;
            ASSERT_TRUE(planar_frame_default_layout(I420, w, h, &planar));
            std::vector<uint8_t> i420(planar.offset[2] + planar.stride[2] * ch);
            std::mt19937 rng(w * 7 + h);
            for (uint8_t &b : i420)
                b = (uint8_t)rng();

            for (int ipf : {NV12, NV21}) {
                // The luma plane from byte 3 (stride w + 9), then the pairs at
                // an odd offset (stride 2 * cw + 5); the frame ends with the
                // last pair.
                PlanarFrameLayout nv;
                nv.width = w;
                nv.height = h;
                nv.stride[0] = (size_t)w + 9;
                nv.offset[0] = 3;
                const size_t pairs = nv.offset[0] + nv.stride[0] * h + 1;
                nv.stride[1] = nv.stride[2] = (size_t)(2 * cw + 5);
                nv.offset[1] = pairs + (ipf == NV21);
                nv.offset[2] = pairs + (ipf == NV12);
                std::vector<uint8_t> frame(pairs + nv.stride[1] * (ch - 1) + 2 * cw, 0xee);
                for (int r = 0; r < h; r++)
                    std::memcpy(&frame[nv.offset[0] + r * nv.stride[0]],
                                &i420[planar.offset[0] + r * planar.stride[0]], (size_t)w);
                for (int r = 0; r < ch; r++)
                    for (int x = 0; x < cw; x++) {
                        frame[nv.offset[1] + r * nv.stride[1] + 2 * x] =
                            i420[planar.offset[1] + r * planar.stride[1] + x];
                        frame[nv.offset[2] + r * nv.stride[2] + 2 * x] =
                            i420[planar.offset[2] + r * planar.stride[2] + x];
                    }
                for (int opf : {INT_SRGB, BYTE_RGB}) {
                    SCOPED_TRACE(::testing::Message()
                                 << set->name << " " << w << "x" << h << " "
                                 << convtest::code_name(ipf) << " -> " << convtest::code_name(opf));
                    ConverterPtr a = make_converter(I420, opf, w, h);
                    ConverterPtr b = make_converter(ipf, opf, w, h);
                    ASSERT_EQ(convert_planar_frame(a.get(), &planar, COLOURS_BT709_LIMITED,
                                                   i420.data(), i420.size()),
                              a->pixels);
                    // Exactly the bytes the layout addresses: one fewer is refused.
                    ASSERT_EQ(convert_planar_frame(b.get(), &nv, COLOURS_BT709_LIMITED,
                                                   frame.data(), frame.size() - 1),
                              nullptr);
                    ASSERT_EQ(convert_planar_frame(b.get(), &nv, COLOURS_BT709_LIMITED,
                                                   frame.data(), frame.size()),
                              b->pixels);
                    EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, (size_t)a->pixels_size));
                }
            }
        }
    }
}

// Layouts that do not fit the frame or the converter are refused before a
// byte is read or written.
TEST(ConverterLayout, RefusesLayoutsOutsideTheFrame)
{
    const int w = 6, h = 4;
    PlanarFrameLayout good;
    ASSERT_TRUE(planar_frame_default_layout(I420, w, h, &good));
    const size_t size = good.offset[2] + good.stride[2] * 2;
    // The last chroma row ends 3 bytes in: its padding need not be there.
    const size_t needed = good.offset[2] + good.stride[2] + 3;
    struct Case {
        const char *what;
        void (*change)(PlanarFrameLayout &);
        size_t image_size;
        int colours;
    };
    const Case cases[] = {
        {"frame one byte short", [](PlanarFrameLayout &) {}, needed - 1, COLOURS_BT601_LIMITED},
        {"luma stride shorter than a row", [](PlanarFrameLayout &l) { l.stride[0] = 5; }, size,
         COLOURS_BT601_LIMITED},
        {"chroma stride shorter than a row", [](PlanarFrameLayout &l) { l.stride[2] = 2; }, size,
         COLOURS_BT601_LIMITED},
        {"plane offset past the end", [](PlanarFrameLayout &l) { l.offset[1] = 1000; }, size,
         COLOURS_BT601_LIMITED},
        {"stride that wraps", [](PlanarFrameLayout &l) { l.stride[0] = SIZE_MAX / 2 + 1; }, size,
         COLOURS_BT601_LIMITED},
        {"offset that wraps", [](PlanarFrameLayout &l) { l.offset[2] = SIZE_MAX - 2; }, size,
         COLOURS_BT601_LIMITED},
        {"width of another size", [](PlanarFrameLayout &l) { l.width = 4; }, size,
         COLOURS_BT601_LIMITED},
        {"height of another size", [](PlanarFrameLayout &l) { l.height = 2; }, size,
         COLOURS_BT601_LIMITED},
        {"unknown colour set", [](PlanarFrameLayout &) {}, size, COLOUR_SET_COUNT},
        {"negative colour set", [](PlanarFrameLayout &) {}, size, -1},
    };
    std::vector<uint8_t> frame(size, 128);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ConverterPtr c = make_converter(I420, INT_SRGB, w, h);
        std::memset(c->pixels, 0x5a, (size_t)c->pixels_size);
        PlanarFrameLayout l = good;
        k.change(l);
        EXPECT_EQ(convert_planar_frame(c.get(), &l, k.colours, frame.data(), k.image_size), nullptr);
        for (int i = 0; i < c->pixels_size; i++)
            ASSERT_EQ(c->pixels[i], 0x5a) << "byte " << i << " written";
    }
    // Converters that cannot take the frame.
    ConverterPtr copying = make_converter(I420, I420, w, h);
    EXPECT_EQ(convert_planar_frame(copying.get(), &good, 0, frame.data(), size), nullptr);
    ConverterPtr rgb_in = make_converter(INT_SRGB, BYTE_RGB, w, h);
    EXPECT_EQ(convert_planar_frame(rgb_in.get(), &good, 0, frame.data(), size), nullptr);
    EXPECT_EQ(convert_planar_frame(nullptr, &good, 0, frame.data(), size), nullptr);
    ConverterPtr fine = make_converter(I420, BYTE_RGB, w, h);
    EXPECT_EQ(convert_planar_frame(fine.get(), nullptr, 0, frame.data(), size), nullptr);
    EXPECT_EQ(convert_planar_frame(fine.get(), &good, 0, frame.data(), needed), fine->pixels);
}

}  // namespace
