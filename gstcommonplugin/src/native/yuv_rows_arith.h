/* Exact integer arithmetic for the table terms, for the vector kernels.
 * Private to the converter unit.
 *
 * Every table term is trunc(c * d) in sixteenths for a sample offset d. The
 * forms below reproduce each of the 256 entries of every table exactly (a
 * test compares them entry by entry), so vector code can compute the terms
 * instead of looking them up:
 *
 *   luma:    Ly = ((((y - 16) << 6) * 19071) >> 16) + (y < 16)
 *            (a signed 16 x 16 multiply keeping the high half, then the
 *            truncation fix for negative offsets)
 *   chroma:  term = sign(d) * (A * |d| + ((|d| * F) >> 16)), d = c - 128,
 *            with the sign also flipped for the two green terms.
 *
 * F approximates the fractional part of the coefficient from above, so that
 * offsets landing on a whole number keep it; blue's F lies below, because the
 * table's blue term for |d| = 125 came out one short of the whole 4036 in
 * double arithmetic. */
#ifndef TESSEL_YUV_ROWS_ARITH_H
#define TESSEL_YUV_ROWS_ARITH_H

#include <stdint.h>

enum {
    LUMA_MUL = 19071,   /* 18.624 * 1024, rounded up */
    LUMA_SHIFT = 6,
    RED_V_INT = 25,     RED_V_FRAC = 35128,   /* 25.536 */
    GREEN_U_INT = 6,    GREEN_U_FRAC = 16778, /* 6.256, subtracted */
    GREEN_V_INT = 13,   GREEN_V_FRAC = 525,   /* 13.008, subtracted */
    BLUE_U_INT = 32,    BLUE_U_FRAC = 18874   /* 32.288 */
};

/* Scalar model of the vector arithmetic, lane by lane. */
static inline int32_t arith_luma(int y)
{
    int16_t scaled = (int16_t)((y - 16) * (1 << LUMA_SHIFT));
    return (((int32_t)scaled * LUMA_MUL) >> 16) + (y < 16);
}

static inline int32_t arith_chroma(int c, int whole, int frac)
{
    int d = c - 128;
    int m = d < 0 ? -d : d;
    int32_t magnitude = whole * m + ((m * frac) >> 16);
    return d < 0 ? -magnitude : magnitude;
}

#endif
