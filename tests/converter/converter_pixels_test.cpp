// Conversion of whole frames: known colours, chroma sharing, plane
// addressing with padded strides, and every kernel set at widths that are
// not multiples of any vector width.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "converter_test_util.h"
#include "yuv_rows_arith.h"

namespace {

using ConverterPtr = std::unique_ptr<Converter, void (*)(Converter *)>;

ConverterPtr make_converter(int ipf, int opf, int width, int height)
{
    convtest::init_tables();
    ConverterPtr c(create_converter(ipf, opf), destroy_converter);
    resize_converter(c.get(), width, height);
    return c;
}

// Plane layout written from the frame rules: rows padded to 4 bytes, the
// chroma planes after the luma plane, V first for YV12; NV12 and NV21 have
// one chroma plane of pairs (U first for NV12) with the luma plane's stride.
struct Layout {
    int luma_stride, chroma_stride, chroma_step, u_offset, v_offset, size;
    Layout(int ipf, int width, int height)
    {
        luma_stride = (width + 3) / 4 * 4;
        int luma = luma_stride * height;
        if (ipf == NV12 || ipf == NV21) {
            chroma_stride = luma_stride;
            chroma_step = 2;
            u_offset = luma + (ipf == NV21);
            v_offset = luma + (ipf == NV12);
            size = luma + chroma_stride * (height / 2);
            return;
        }
        chroma_stride = (width / 2 + 3) / 4 * 4;
        chroma_step = 1;
        int chroma = chroma_stride * (height / 2);
        u_offset = ipf == I420 ? luma : luma + chroma;
        v_offset = ipf == I420 ? luma + chroma : luma;
        size = luma + 2 * chroma;
    }
    int y_at(int row, int x) const { return row * luma_stride + x; }
    int c_at(int row, int x) const { return (row / 2) * chroma_stride + x / 2 * chroma_step; }
};

const int kYuv420Codes[] = {I420, YV12, NV12, NV21};

struct KnownPixel {
    int y, u, v;
    yuvref::Rgb want;
};

// Colours worked out by hand from the formulas; the last two blue sums lie
// beyond the clamp table's end.
const KnownPixel kKnownPixels[] = {
    {16, 128, 128, {0, 0, 0}},       {235, 128, 128, {254, 254, 254}},
    {255, 128, 128, {255, 255, 255}}, {0, 128, 128, {0, 0, 0}},
    {128, 0, 0, {0, 255, 0}},         {145, 54, 34, {0, 255, 0}},
    {81, 90, 240, {254, 0, 0}},       {41, 240, 110, {0, 0, 255}},
    {128, 255, 255, {255, 0, 255}},   {255, 255, 255, {255, 125, 255}},
    {253, 255, 128, {255, 226, 255}}, {254, 255, 0, {72, 255, 255}},
    {255, 254, 128, {255, 228, 255}},
};

// The vector kernels compute the table terms instead of loading them; the
// arithmetic must give every entry of every table of every colour set, and
// the tables must hold the terms of the set's formulas.
TEST(ConverterArithmetic, ReproducesEveryTableEntryOfEverySet)
{
    convtest::init_tables();
    for (const yuvref::Formula &f : yuvref::formulas()) {
        SCOPED_TRACE(f.name);
        const YuvColourSet *set = yuv_colour_set(f.colours);
        ASSERT_NE(set, nullptr);
        EXPECT_STREQ(set->name, f.name);
        EXPECT_EQ(set->arith_exact, 1);
        const YuvArithCoefficients &k = set->arith;
        yuvref::Terms want(f);
        for (int e = 0; e < 256; e++) {
            SCOPED_TRACE(e);
            EXPECT_EQ(set->y_table[e], want.ly[e]);
            EXPECT_EQ((int32_t)set->u_table[e] >> 16, want.gu[e]);
            EXPECT_EQ((int16_t)(set->u_table[e] & 0xffff), want.bu[e]);
            EXPECT_EQ((int32_t)set->v_table[e] >> 16, want.gv[e]);
            EXPECT_EQ((int16_t)(set->v_table[e] & 0xffff), want.rv[e]);
            EXPECT_EQ(arith_luma(e, k), want.ly[e]);
            EXPECT_EQ(-arith_chroma(e, k.green_u_int, k.green_u_frac), want.gu[e]);
            EXPECT_EQ(arith_chroma(e, k.blue_u_int, k.blue_u_frac), want.bu[e]);
            EXPECT_EQ(-arith_chroma(e, k.green_v_int, k.green_v_frac), want.gv[e]);
            EXPECT_EQ(arith_chroma(e, k.red_v_int, k.red_v_frac), want.rv[e]);
        }
    }
    // convert_image's set is the one of the global tables.
    const YuvColourSet *bt601 = yuv_colour_set(COLOURS_BT601_LIMITED);
    EXPECT_EQ(bt601->y_table, Y_TABLE);
    EXPECT_EQ(bt601->u_table, U_TABLE);
    EXPECT_EQ(bt601->v_table, V_TABLE);
    EXPECT_EQ(yuv_colour_set(COLOUR_SET_COUNT), nullptr);
    EXPECT_EQ(yuv_colour_set(-1), nullptr);

    // Entries whose values are known from the colour model itself.
    EXPECT_EQ(U_TABLE[0], 0x0320EFDCu);
    EXPECT_EQ(V_TABLE[255], 0xF98C0CABu);
    EXPECT_EQ(Y_TABLE[0], -297);
    EXPECT_EQ(Y_TABLE[15], -18);
    EXPECT_EQ(Y_TABLE[17], 18);
    EXPECT_EQ(Y_TABLE[128], 2085);
    EXPECT_EQ(Y_TABLE[235], 4078);
    EXPECT_EQ(Y_TABLE[255], 4451);
    EXPECT_EQ(CLAMP_TABLE[276], 0);
    EXPECT_EQ(CLAMP_TABLE[277], 0);
    EXPECT_EQ(CLAMP_TABLE[278], 1);
    EXPECT_EQ(CLAMP_TABLE[532], 255);
    EXPECT_EQ(CLAMP_TABLE[808], 255);
}

TEST(ConverterPixels, KnownColoursInEveryLayoutAndKernelSet)
{
    for (const KnownPixel &k : kKnownPixels) {
        SCOPED_TRACE(::testing::Message() << "(" << k.y << ", " << k.u << ", " << k.v << ")");
        EXPECT_EQ(yuvref::pixel(k.y, k.u, k.v), k.want) << "reference disagrees";
        for (const YuvRowKernels *set : convtest::kernel_sets()) {
            convtest::KernelScope scope(set);
            for (int ipf : kYuv420Codes) {
                for (int opf : {INT_SRGB, BYTE_RGB}) {
                    SCOPED_TRACE(std::string(set->name) + " " + convtest::code_name(ipf) +
                                 " -> " + convtest::code_name(opf));
                    ConverterPtr c = make_converter(ipf, opf, 2, 2);
                    Layout l(ipf, 2, 2);
                    std::vector<uint8_t> frame(l.size, 0);
                    for (int i = 0; i < 4; i++)
                        frame[l.y_at(i / 2, i % 2)] = (uint8_t)k.y;
                    frame[l.u_offset] = (uint8_t)k.u;
                    frame[l.v_offset] = (uint8_t)k.v;
                    ASSERT_NE(convert_image(c.get(), frame.data(), l.size), nullptr);
                    for (int i = 0; i < 4; i++) {
                        yuvref::Rgb got = convtest::output_pixel(c.get(), i / 2, i % 2);
                        EXPECT_EQ(got, k.want) << "pixel " << i << " got " << +got.r << ","
                                               << +got.g << "," << +got.b;
                        if (opf == INT_SRGB) {
                            EXPECT_EQ(convtest::output_alpha(c.get(), i / 2, i % 2), 0xff);
                        }
                    }
                }
            }
        }
    }
}

TEST(ConverterPixels, IntSrgbWordsAndRgbBytesHaveTheirLayout)
{
    ConverterPtr srgb = make_converter(I420, INT_SRGB, 2, 2);
    std::vector<uint8_t> frame = {255, 16, 0, 0, 16, 255, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0};
    ASSERT_NE(convert_image(srgb.get(), frame.data(), 16), nullptr);
    uint32_t words[4];
    std::memcpy(words, srgb->pixels, 16);
    EXPECT_EQ(words[0], 0xffffffffu);
    EXPECT_EQ(words[1], 0xff000000u);
    EXPECT_EQ(words[2], 0xff000000u);
    EXPECT_EQ(words[3], 0xffffffffu);

    ConverterPtr rgb = make_converter(I420, BYTE_RGB, 2, 2);
    std::vector<uint8_t> red = {81, 81, 0, 0, 81, 81, 0, 0, 90, 0, 0, 0, 240, 0, 0, 0};
    ASSERT_NE(convert_image(rgb.get(), red.data(), 16), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(rgb->pixels, rgb->pixels + 12),
              (std::vector<uint8_t>{254, 0, 0, 254, 0, 0, 254, 0, 0, 254, 0, 0}));
}

TEST(ConverterPixels, ChromaComesFromTheSampleCoveringThePixel)
{
    // 4 x 4 I420: every chroma sample different; the pixel in row 3, column 1
    // takes chroma row 1, column 0.
    ConverterPtr c = make_converter(I420, BYTE_RGB, 4, 4);
    Layout l(I420, 4, 4);
    std::vector<uint8_t> frame(l.size, 128);
    const uint8_t u[4] = {0, 60, 200, 255}, v[4] = {255, 30, 90, 0};
    for (int i = 0; i < 4; i++) {
        frame[l.u_offset + (i / 2) * l.chroma_stride + i % 2] = u[i];
        frame[l.v_offset + (i / 2) * l.chroma_stride + i % 2] = v[i];
    }
    ASSERT_NE(convert_image(c.get(), frame.data(), l.size), nullptr);
    EXPECT_EQ(convtest::output_pixel(c.get(), 3, 1), yuvref::pixel(128, 200, 90));
    EXPECT_EQ(convtest::output_pixel(c.get(), 0, 3), yuvref::pixel(128, 60, 30));

    // 6 x 2 YV12: luma stride 8, chroma stride 4, V at 16, U at 20. The pixel
    // in row 1, column 5 reads Y at 13, V at 18 and U at 22.
    ConverterPtr w = make_converter(YV12, INT_SRGB, 6, 2);
    ASSERT_EQ(w->expected_size, 24);
    std::vector<uint8_t> yv12(24, 0);
    yv12[13] = 200;
    yv12[18] = 40;
    yv12[22] = 220;
    ASSERT_NE(convert_image(w.get(), yv12.data(), 24), nullptr);
    EXPECT_EQ(convtest::output_pixel(w.get(), 1, 5), yuvref::pixel(200, 220, 40));

    // 6 x 4 NV12 and NV21: luma stride 8, pairs at 32 + 8 * chroma row. The
    // pixel in row 3, column 5 reads Y at 29 and the pair at 44, 45.
    for (int ipf : {NV12, NV21}) {
        SCOPED_TRACE(convtest::code_name(ipf));
        ConverterPtr s = make_converter(ipf, INT_SRGB, 6, 4);
        ASSERT_EQ(s->expected_size, 48);
        std::vector<uint8_t> nv(48, 0);
        nv[29] = 200;
        nv[44] = 40;
        nv[45] = 220;
        ASSERT_NE(convert_image(s.get(), nv.data(), 48), nullptr);
        EXPECT_EQ(convtest::output_pixel(s.get(), 3, 5),
                  ipf == NV12 ? yuvref::pixel(200, 40, 220) : yuvref::pixel(200, 220, 40));
        EXPECT_EQ(convtest::output_pixel(s.get(), 1, 5), yuvref::pixel(0, 0, 0)); // chroma row 0
    }
}

// Random frames of many sizes, each exactly expected_size bytes (so that a
// read past the frame shows up under the sanitizers), through every kernel
// set, compared pixel by pixel with the reference.
TEST(ConverterPixels, RandomFramesOfManyWidthsMatchTheReference)
{
    const int sizes[][2] = {{2, 2},   {6, 2},   {4, 4},    {14, 2},   {30, 4},  {34, 2},
                            {62, 2},  {66, 4},  {174, 100}, {320, 6}, {1918, 4}, {1920, 2}};
    std::mt19937 rng(1234);
    for (const YuvRowKernels *set : convtest::kernel_sets()) {
        convtest::KernelScope scope(set);
        for (const auto &size : sizes) {
            int width = size[0], height = size[1];
            for (int ipf : kYuv420Codes) {
                for (int opf : {INT_SRGB, BYTE_RGB}) {
                    SCOPED_TRACE(::testing::Message()
                                 << set->name << " " << width << "x" << height << " "
                                 << convtest::code_name(ipf) << " -> " << convtest::code_name(opf));
                    ConverterPtr c = make_converter(ipf, opf, width, height);
                    Layout l(ipf, width, height);
                    ASSERT_EQ(c->expected_size, l.size);
                    std::vector<uint8_t> frame(l.size);
                    for (uint8_t &b : frame)
                        b = (uint8_t)rng();
                    ASSERT_EQ(convert_image(c.get(), frame.data(), l.size), c->pixels);
                    int bad = 0;
                    for (int row = 0; row < height && bad < 3; row++) {
                        for (int x = 0; x < width && bad < 3; x++) {
                            yuvref::Rgb want =
                                yuvref::pixel(frame[l.y_at(row, x)], frame[l.u_offset + l.c_at(row, x)],
                                              frame[l.v_offset + l.c_at(row, x)]);
                            yuvref::Rgb got = convtest::output_pixel(c.get(), row, x);
                            bool alpha_ok = opf != INT_SRGB ||
                                            convtest::output_alpha(c.get(), row, x) == 0xff;
                            if (!(got == want) || !alpha_ok) {
                                ADD_FAILURE() << "row " << row << " column " << x;
                                bad++;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(ConverterPixels, CopyingConverterCopiesTheWholeFrame)
{
    // 2 x 2 YV12 is 16 bytes, more than two bytes per pixel.
    for (int code : kYuv420Codes) {
        for (const auto &size : {std::pair<int, int>{2, 2}, {176, 144}, {6, 2}}) {
            ConverterPtr c = make_converter(code, code, size.first, size.second);
            ASSERT_NE(c->pixels, nullptr);
            ASSERT_GE(c->pixels_size, c->expected_size);
            std::vector<uint8_t> frame(c->expected_size);
            for (size_t i = 0; i < frame.size(); i++)
                frame[i] = (uint8_t)(i * 7 + 1);
            ASSERT_EQ(convert_image(c.get(), frame.data(), c->expected_size), c->pixels);
            EXPECT_EQ(0, std::memcmp(c->pixels, frame.data(), frame.size()));
        }
    }
}

TEST(ConverterPixels, ZeroHeightWritesNothing)
{
    ConverterPtr c = make_converter(I420, INT_SRGB, 4, 0);
    if (c->pixels == nullptr)
        GTEST_SKIP() << "allocator gives no zero-byte block";
    EXPECT_EQ(convert_image(c.get(), nullptr, 0), c->pixels);
}

}  // namespace
