// Every (Y, U, V) triple through every kernel set, the 4:2:0 input layouts and
// both output layouts, for every colour set, against the formula reference:
// not one pixel may differ. The BT.601 limited-range set goes through
// convert_image, the others through convert_planar_frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "converter_test_util.h"

namespace {

using convtest::code_name;

// A 4096 x 4096 frame holds the whole cube: its 2048 x 2048 chroma samples
// run through all 65536 (u, v) pairs 64 times, and the 64 blocks of one pair
// carry the 256 luma values, four per 2 x 2 block.
constexpr int kSide = 4096;
constexpr int kChromaSide = kSide / 2;
constexpr size_t kLumaSize = (size_t)kSide * kSide;
constexpr size_t kChromaSize = (size_t)kChromaSide * kChromaSide;

struct CubeSample {
    int y, u, v;
};

CubeSample sample_at(int row, int x)
{
    size_t k = (size_t)(row / 2) * kChromaSide + x / 2;
    int corner = (row % 2) * 2 + x % 2;
    return {(int)(k & 63) * 4 + corner, (int)(k >> 14), (int)((k >> 6) & 255)};
}

class ConverterCube : public ::testing::TestWithParam<yuvref::Formula> {
protected:
    static void SetUpTestSuite()
    {
        convtest::init_tables();
        i420_.resize(kLumaSize + 2 * kChromaSize);
        uint8_t *y = i420_.data();
        uint8_t *u = y + kLumaSize;
        uint8_t *v = u + kChromaSize;
        for (size_t k = 0; k < kChromaSize; k++) {
            size_t row = 2 * (k / kChromaSide), x = 2 * (k % kChromaSide);
            uint8_t base = (uint8_t)((k & 63) * 4);
            y[row * kSide + x] = base;
            y[row * kSide + x + 1] = base + 1;
            y[(row + 1) * kSide + x] = base + 2;
            y[(row + 1) * kSide + x + 1] = base + 3;
            u[k] = (uint8_t)(k >> 14);
            v[k] = (uint8_t)(k >> 6);
        }
        // The same picture as YV12: V plane before U plane.
        yv12_ = i420_;
        std::memcpy(yv12_.data() + kLumaSize, v, kChromaSize);
        std::memcpy(yv12_.data() + kLumaSize + kChromaSize, u, kChromaSize);
        // And as NV12 and NV21: one plane of pairs, kSide bytes a row.
        nv12_.assign(i420_.begin(), i420_.begin() + kLumaSize + 2 * kChromaSize);
        nv21_ = nv12_;
        for (size_t k = 0; k < kChromaSize; k++) {
            nv12_[kLumaSize + 2 * k] = nv21_[kLumaSize + 2 * k + 1] = u[k];
            nv12_[kLumaSize + 2 * k + 1] = nv21_[kLumaSize + 2 * k] = v[k];
        }

    }

    static void TearDownTestSuite()
    {
        std::vector<uint8_t>().swap(i420_);
        std::vector<uint8_t>().swap(yv12_);
        std::vector<uint8_t>().swap(nv12_);
        std::vector<uint8_t>().swap(nv21_);
    }

    static std::vector<uint8_t> &frame_of(int ipf)
    {
        return ipf == I420 ? i420_ : ipf == YV12 ? yv12_ : ipf == NV12 ? nv12_ : nv21_;
    }

    // Expected stores of one colour set, built from its formula terms.
    static void expected_stores(const yuvref::Formula &f, std::vector<uint8_t> &srgb,
                                std::vector<uint8_t> &rgb)
    {
        yuvref::Terms t(f);
        srgb.resize(kLumaSize * 4);
        rgb.resize(kLumaSize * 3);
        for (int row = 0; row < kSide; row++) {
            for (int x = 0; x < kSide; x++) {
                CubeSample s = sample_at(row, x);
                yuvref::Rgb p = t.pixel(s.y, s.u, s.v);
                size_t i = (size_t)row * kSide + x;
                uint32_t word = 0xff000000u | (uint32_t)p.r << 16 | (uint32_t)p.g << 8 | p.b;
                std::memcpy(&srgb[4 * i], &word, 4);
                rgb[3 * i] = p.r;
                rgb[3 * i + 1] = p.g;
                rgb[3 * i + 2] = p.b;
            }
        }
    }

    static std::vector<uint8_t> i420_, yv12_, nv12_, nv21_;
};

std::vector<uint8_t> ConverterCube::i420_, ConverterCube::yv12_, ConverterCube::nv12_,
    ConverterCube::nv21_;

TEST_P(ConverterCube, EveryKernelSetMatchesTheFormulasOverTheWholeCube)
{
    const yuvref::Formula &f = GetParam();
    std::vector<uint8_t> want_srgb, want_rgb;
    expected_stores(f, want_srgb, want_rgb);
    for (const YuvRowKernels *set : convtest::kernel_sets()) {
        convtest::KernelScope scope(set);
        // I420 and NV12 have kernels of their own; YV12 and NV21 differ from
        // them only in where U and V lie, which the BT.601 limited-range set
        // covers.
        for (int ipf : {I420, YV12, NV12, NV21}) {
            if ((ipf == YV12 || ipf == NV21) && f.colours != COLOURS_BT601_LIMITED)
                continue;
            for (int opf : {INT_SRGB, BYTE_RGB}) {
                SCOPED_TRACE(std::string(f.name) + " " + set->name + " " + code_name(ipf) +
                             " -> " + code_name(opf));
                std::unique_ptr<Converter, void (*)(Converter *)> c(create_converter(ipf, opf),
                                                                    destroy_converter);
                ASSERT_NE(c, nullptr);
                int size = resize_converter(c.get(), kSide, kSide);
                ASSERT_NE(c->pixels, nullptr);
                std::vector<uint8_t> &frame = frame_of(ipf);
                if (f.colours == COLOURS_BT601_LIMITED) {
                    ASSERT_EQ(convert_image(c.get(), frame.data(), (int)frame.size()), c->pixels);
                } else {
                    PlanarFrameLayout layout;
                    ASSERT_TRUE(planar_frame_default_layout(ipf, kSide, kSide, &layout));
                    ASSERT_EQ(convert_planar_frame(c.get(), &layout, f.colours, frame.data(),
                                                   frame.size()),
                              c->pixels);
                }

                const std::vector<uint8_t> &want = opf == INT_SRGB ? want_srgb : want_rgb;
                ASSERT_EQ((size_t)size, want.size());
                if (std::memcmp(c->pixels, want.data(), want.size()) == 0)
                    continue;
                int bpp = opf == INT_SRGB ? 4 : 3;
                int reported = 0;
                for (size_t i = 0; i < kLumaSize && reported < 5; i++) {
                    if (std::memcmp(c->pixels + bpp * i, want.data() + bpp * i, bpp) == 0)
                        continue;
                    int row = (int)(i / kSide), x = (int)(i % kSide);
                    CubeSample s = sample_at(row, x);
                    yuvref::Rgb got = convtest::output_pixel(c.get(), row, x);
                    yuvref::Rgb exp = yuvref::pixel(s.y, s.u, s.v, f);
                    ADD_FAILURE() << "(Y, U, V) = (" << s.y << ", " << s.u << ", " << s.v
                                  << ") gives (" << +got.r << ", " << +got.g << ", " << +got.b
                                  << "), want (" << +exp.r << ", " << +exp.g << ", " << +exp.b
                                  << ")";
                    reported++;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ColourSets, ConverterCube, ::testing::ValuesIn(yuvref::formulas()),
                         [](const ::testing::TestParamInfo<yuvref::Formula> &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

}  // namespace
