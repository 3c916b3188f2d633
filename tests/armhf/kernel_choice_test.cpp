// Which row kernels init_converter_tables picks on this CPU (the test's
// environment names the expected set), and the converted bytes in memory:
// INT_SRGB words are stored little-endian (B, G, R, 0xFF), BYTE_RGB as
// R, G, B, whichever kernels run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "converter.h"
#include "yuv_rows.h"

namespace {

struct Sample {
    uint8_t y, u, v;
    uint8_t r, g, b;
};

// Known conversions, one per 2 x 2 block (all four pixels share y too).
const Sample kSamples[] = {
    {16, 128, 128, 0, 0, 0},       {235, 128, 128, 254, 254, 254},
    {255, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},
    {128, 0, 0, 0, 255, 0},        {145, 54, 34, 0, 255, 0},
    {81, 90, 240, 254, 0, 0},      {41, 240, 110, 0, 0, 255},
    {128, 255, 255, 255, 0, 255},  {255, 255, 255, 255, 125, 255},
    {253, 255, 128, 255, 226, 255},
};
constexpr int kBlocks = sizeof kSamples / sizeof kSamples[0];
// Wider than one vector block and not a multiple of one, two rows.
constexpr int kWidth = 2 * 20, kHeight = 2;

const Sample &sample_of_block(int block) { return kSamples[block % kBlocks]; }

// An I420 frame laid out as the converter expects (strides rounded to 4).
std::vector<uint8_t> i420_frame(const Converter *c)
{
    const int luma_stride = (kWidth + 3) & ~3, chroma_stride = (kWidth / 2 + 3) & ~3;
    std::vector<uint8_t> frame(c->expected_size, 0);
    for (int block = 0; block < kWidth / 2; block++) {
        const Sample &s = sample_of_block(block);
        for (int row = 0; row < kHeight; row++) {
            frame[row * luma_stride + 2 * block] = s.y;
            frame[row * luma_stride + 2 * block + 1] = s.y;
        }
        frame[c->u_offset + block] = s.u;
        frame[c->v_offset + block] = s.v;
    }
    EXPECT_EQ(luma_stride * kHeight + 2 * chroma_stride, c->expected_size);
    return frame;
}

TEST(KernelChoice, TablesPickTheExpectedSetAndItsBytesAreRight)
{
    const char *expected = std::getenv("TESSEL_EXPECTED_KERNELS");
    ASSERT_NE(expected, nullptr) << "set TESSEL_EXPECTED_KERNELS";
    init_converter_tables();
    EXPECT_STREQ(yuv_kernels_active()->name, expected);

    for (int opf : {INT_SRGB, BYTE_RGB}) {
        SCOPED_TRACE(opf == INT_SRGB ? "INT_SRGB" : "BYTE_RGB");
        std::unique_ptr<Converter, void (*)(Converter *)> c(create_converter(I420, opf),
                                                            destroy_converter);
        ASSERT_NE(c, nullptr);
        resize_converter(c.get(), kWidth, kHeight);
        ASSERT_NE(c->pixels, nullptr);
        std::vector<uint8_t> frame = i420_frame(c.get());
        ASSERT_EQ(convert_image(c.get(), frame.data(), (int)frame.size()), c->pixels);

        for (int row = 0; row < kHeight; row++) {
            for (int x = 0; x < kWidth; x++) {
                const Sample &s = sample_of_block(x / 2);
                const uint8_t *p = c->pixels + row * c->pixels_stride;
                std::vector<uint8_t> want, got;
                if (opf == INT_SRGB) {
                    want = {s.b, s.g, s.r, 0xff};
                    got.assign(p + 4 * x, p + 4 * x + 4);
                } else {
                    want = {s.r, s.g, s.b};
                    got.assign(p + 3 * x, p + 3 * x + 3);
                }
                EXPECT_EQ(got, want) << "row " << row << " x " << x << " (Y, U, V) = ("
                                     << +s.y << ", " << +s.u << ", " << +s.v << ")";
            }
        }
    }
}

}  // namespace
