// Reference colour conversion for the tests, written from the colour
// formulas (BT.601 studio range, sixteenths, truncation toward zero, floored
// shift, saturation), independent of the library's tables and kernels.
#ifndef TESSEL_TEST_YUV_REFERENCE_H
#define TESSEL_TEST_YUV_REFERENCE_H

#include <cstdint>

namespace yuvref {

// trunc((sample - offset) * coefficient * 16), products in double.
inline int term(int sample, int offset, double coefficient)
{
    double product = (double)(sample - offset) * coefficient;
    return (int)(product * 16.0);
}

inline int luma(int y) { return term(y, 16, 1.164); }
inline int red_v(int v) { return term(v, 128, 1.596); }
inline int green_u(int u) { return term(u, 128, -0.391); }
inline int green_v(int v) { return term(v, 128, -0.813); }
inline int blue_u(int u) { return term(u, 128, 2.018); }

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

inline Rgb pixel(int y, int u, int v)
{
    int ly = luma(y);
    return {saturate(ly + red_v(v)), saturate(ly + green_u(u) + green_v(v)),
            saturate(ly + blue_u(u))};
}

// Per-sample terms precomputed from the formulas, for whole-frame work.
struct Terms {
    int ly[256], rv[256], gu[256], gv[256], bu[256];
    Terms()
    {
        for (int i = 0; i < 256; i++) {
            ly[i] = luma(i);
            rv[i] = red_v(i);
            gu[i] = green_u(i);
            gv[i] = green_v(i);
            bu[i] = blue_u(i);
        }
    }
};

}  // namespace yuvref

#endif
