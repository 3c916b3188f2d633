// Reference colour conversion for the tests, written from the colour
// formulas (sixteenths, truncation toward zero, floored shift, saturation),
// independent of the library's tables and kernels. One formula per colour
// set: BT.601 limited range with its historic three-decimal coefficients,
// the others derived here from each matrix's Kr and Kb.
#ifndef TESSEL_TEST_YUV_REFERENCE_H
#define TESSEL_TEST_YUV_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "converter_frame.h"

namespace yuvref {

struct Formula {
    const char *name;
    int colours;     // the ColourSetId the library gives this set
    int luma_offset; // 16 limited, 0 full
    double luma, red_v, green_u, green_v, blue_u;
};

inline double four_decimals(double x) { return std::round(x * 10000.0) / 10000.0; }

// R = Y' + 2(1 - Kr) V', B = Y' + 2(1 - Kb) U', G from the rest; for limited
// range the samples span 219 (luma) and 224 (chroma) levels of 255, and the
// luma scale is 1.164 as in the BT.601 set.
inline Formula derived(const char *name, int colours, double kr, double kb, bool full)
{
    double kg = 1.0 - kr - kb;
    double chroma = full ? 1.0 : 255.0 / 224.0;
    return {name,
            colours,
            full ? 0 : 16,
            full ? 1.0 : 1.164,
            four_decimals(2 * (1 - kr) * chroma),
            four_decimals(-2 * (1 - kb) * kb / kg * chroma),
            four_decimals(-2 * (1 - kr) * kr / kg * chroma),
            four_decimals(2 * (1 - kb) * chroma)};
}

inline const Formula &bt601_limited()
{
    static const Formula f = {"bt601-limited", COLOURS_BT601_LIMITED, 16, 1.164, 1.596, -0.391,
                              -0.813, 2.018};
    return f;
}

// Every colour set, BT.601 limited range first.
inline const std::vector<Formula> &formulas()
{
    static const std::vector<Formula> all = {
        bt601_limited(),
        derived("bt601-full", COLOURS_BT601_FULL, 0.299, 0.114, true),
        derived("bt709-limited", COLOURS_BT709_LIMITED, 0.2126, 0.0722, false),
        derived("bt709-full", COLOURS_BT709_FULL, 0.2126, 0.0722, true),
        derived("bt2020-limited", COLOURS_BT2020_LIMITED, 0.2627, 0.0593, false),
        derived("bt2020-full", COLOURS_BT2020_FULL, 0.2627, 0.0593, true),
    };
    return all;
}

// trunc((sample - offset) * coefficient * 16), products in double.
inline int term(int sample, int offset, double coefficient)
{
    double product = (double)(sample - offset) * coefficient;
    return (int)(product * 16.0);
}

// floor(sum / 16) saturated to 0..255.
inline uint8_t saturate(int sum)
{
    int whole = sum >= 0 ? sum / 16 : -((-sum + 15) / 16);
    return (uint8_t)(whole < 0 ? 0 : whole > 255 ? 255 : whole);
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// Per-sample terms precomputed from the formulas, for whole-frame work.
struct Terms {
    int ly[256], rv[256], gu[256], gv[256], bu[256];
    explicit Terms(const Formula &f = bt601_limited())
    {
        for (int i = 0; i < 256; i++) {
            ly[i] = term(i, f.luma_offset, f.luma);
            rv[i] = term(i, 128, f.red_v);
            gu[i] = term(i, 128, f.green_u);
            gv[i] = term(i, 128, f.green_v);
            bu[i] = term(i, 128, f.blue_u);
        }
    }
    Rgb pixel(int y, int u, int v) const
    {
        return {saturate(ly[y] + rv[v]), saturate(ly[y] + gu[u] + gv[v]), saturate(ly[y] + bu[u])};
    }
};

// The same for 10-bit samples, which stand for the 8-bit values s / 4:
// trunc((s / 4 - offset) * coefficient * 16).
struct Terms10 {
    int ly[1024], rv[1024], gu[1024], gv[1024], bu[1024];
    explicit Terms10(const Formula &f)
    {
        for (int i = 0; i < 1024; i++) {
            auto t = [i](double offset, double c) { return (int)(((double)i / 4.0 - offset) * c * 16.0); };
            ly[i] = t(f.luma_offset, f.luma);
            rv[i] = t(128, f.red_v);
            gu[i] = t(128, f.green_u);
            gv[i] = t(128, f.green_v);
            bu[i] = t(128, f.blue_u);
        }
    }
    Rgb pixel(int y, int u, int v) const
    {
        return {saturate(ly[y] + rv[v]), saturate(ly[y] + gu[u] + gv[v]), saturate(ly[y] + bu[u])};
    }
};

inline Rgb pixel(int y, int u, int v, const Formula &f = bt601_limited())
{
    int ly = term(y, f.luma_offset, f.luma);
    return {saturate(ly + term(v, 128, f.red_v)),
            saturate(ly + term(u, 128, f.green_u) + term(v, 128, f.green_v)),
            saturate(ly + term(u, 128, f.blue_u))};
}

}  // namespace yuvref

#endif
