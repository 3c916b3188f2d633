/* Exact integer arithmetic for the table terms, for the vector kernels.
 * Private to the converter unit.
 *
 * Every table term is trunc(c * d) in sixteenths for a sample offset d. The
 * forms below reproduce each of the 256 entries of every table of a colour
 * set exactly, with coefficients fitted to that set when the tables are
 * built (converter_tables.cpp checks every entry; so does a test), so that
 * vector code can compute the terms instead of looking them up:
 *
 *   luma:    Ly = ((((y - offset) << 6) * M) >> 16) + (y < offset)
 *            (a signed 16 x 16 multiply keeping the high half, then the
 *            truncation fix for negative offsets)
 *   chroma:  term = sign(d) * (A * |d| + ((|d| * F) >> 16)), d = c - 128,
 *            with the sign also flipped for the two green terms.
 *
 * A is the whole part of the coefficient in sixteenths and F its fraction
 * in 1/65536; the fitted F is the smallest one that gives every entry (near
 * a whole number the double products decide which side a term falls on). */
#ifndef TESSEL_YUV_ROWS_ARITH_H
#define TESSEL_YUV_ROWS_ARITH_H

#include <stdint.h>

#include "yuv_rows.h"

enum { LUMA_SHIFT = 6 };

/* Scalar model of the vector arithmetic, lane by lane. */
static inline int32_t arith_luma(int y, const YuvArithCoefficients &k)
{
    int16_t scaled = (int16_t)((y - k.luma_offset) * (1 << LUMA_SHIFT));
    return (((int32_t)scaled * k.luma_mul) >> 16) + (y < k.luma_offset);
}

static inline int32_t arith_chroma(int c, int whole, int frac)
{
    int d = c - 128;
    int m = d < 0 ? -d : d;
    int32_t magnitude = whole * m + ((m * frac) >> 16);
    return d < 0 ? -magnitude : magnitude;
}

#endif
