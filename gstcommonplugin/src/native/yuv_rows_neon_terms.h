/* The table terms in the form the NEON kernels compute them, and how their
 * constants are found from a set of term tables. Private to the converter
 * unit; plain C++, so that code without NEON (the tests, the table set-up)
 * can use it.
 *
 * Every table term is trunc(c * d) in sixteenths of a sample offset d
 * (d = y - luma offset, or d = chroma - 128). Its magnitude |c| splits into
 * a whole part W and a fraction F / 32768, so that
 *
 *     s * term(d) = W * d + ((2 * d * F) >> 16) + (d < 0)      (s = sign of c)
 *
 * (2 * d * F) >> 16 is floor(d * F / 32768), exactly what NEON's vqdmulh
 * gives in one instruction for a 16-bit lane; W * d is one multiply-
 * accumulate; (d < 0), the sign bit of d added by one shift-accumulate,
 * turns the floor into truncation toward zero. F need not be the nearest
 * fraction: where the double arithmetic of the tables came out a hair
 * below a whole number, F lies below too. neon_term_solve() finds W and F
 * from the 256 entries themselves and checks every one, so whatever the
 * coefficients, the kernels compute the tables' values or are not used. */
#ifndef TESSEL_YUV_ROWS_NEON_TERMS_H
#define TESSEL_YUV_ROWS_NEON_TERMS_H

#include <stdint.h>

#include "yuv_rows.h" /* NeonCoefficients */

/* One term: s * term(d) = whole * d + ((2 * d * frac) >> 16) + (d < 0). */
struct NeonTerm {
    int16_t whole;
    int16_t frac; /* 0 to 32767: the fraction in 1/32768 */
};

enum { NEON_RED_V = 0, NEON_GREEN_U = 1, NEON_GREEN_V = 2, NEON_BLUE_U = 3 };

/* Terms stay below this magnitude, so that a luma term minus two chroma
 * terms fits a signed 16-bit lane. */
enum { NEON_TERM_LIMIT = 8192 };

/* The magnitude of a term, lane by lane as the kernels compute it. */
static inline int32_t neon_term_magnitude(NeonTerm t, int d)
{
    return t.whole * d + ((2 * d * t.frac) >> 16) + (d < 0);
}

/* Finds the constants of one term from its values: value(i) for the
 * sample i of 0 to 255, offset d = i - offset, sign the sign of the
 * coefficient (+1 or -1). Returns 1 and fills *out when every value is
 * reproduced, else 0. */
template <typename Value>
static inline int neon_term_solve(Value value, int offset, int sign, NeonTerm *out)
{
    int top = 255 - offset; /* largest d: the narrowest window for frac */
    if (top < 1)
        return 0;
    int32_t m_top = sign * (int32_t)value(255);
    for (int whole = m_top / top - 1; whole <= m_top / top + 1; whole++) {
        if (whole < 0 || whole > 255)
            continue;
        /* floor(top * frac / 32768) = m_top - whole * top pins frac to a
         * window of about 32768 / top values; try each against all d. */
        int32_t k = m_top - whole * top;
        int32_t lo = (int32_t)(((int64_t)k * 32768 + top - 1) / top);
        int32_t hi = (int32_t)(((int64_t)(k + 1) * 32768 + top - 1) / top) - 1;
        if (lo < 0)
            lo = 0;
        if (hi > 32767)
            hi = 32767;
        for (int32_t frac = lo; frac <= hi; frac++) {
            NeonTerm t = {(int16_t)whole, (int16_t)frac};
            int ok = 1;
            for (int i = 0; i < 256 && ok; i++) {
                int32_t v = (int32_t)value(i);
                ok = v > -NEON_TERM_LIMIT && v < NEON_TERM_LIMIT &&
                     neon_term_magnitude(t, i - offset) == sign * v;
            }
            if (ok) {
                *out = t;
                return 1;
            }
        }
    }
    return 0;
}

/* The constants for one colour set's term tables (laid out as Y_TABLE,
 * U_TABLE and V_TABLE; luma offset luma_offset, chroma offset 128; red and
 * blue positive, the green terms negative). Returns 1 when every term has
 * them. */
static inline int neon_coefficients_from_tables(const int32_t *y_table, const uint32_t *u_table,
                                                const uint32_t *v_table, int luma_offset,
                                                NeonCoefficients *out)
{
    NeonTerm luma, red, green_u, green_v, blue;
    int ok = neon_term_solve([&](int i) { return y_table[i]; }, luma_offset, 1, &luma) &&
             neon_term_solve([&](int i) { return (int16_t)(v_table[i] & 0xffffu); }, 128, 1, &red) &&
             neon_term_solve([&](int i) { return (int32_t)u_table[i] >> 16; }, 128, -1, &green_u) &&
             neon_term_solve([&](int i) { return (int32_t)v_table[i] >> 16; }, 128, -1, &green_v) &&
             neon_term_solve([&](int i) { return (int16_t)(u_table[i] & 0xffffu); }, 128, 1, &blue);
    if (!ok)
        return 0;
    const NeonTerm chroma[4] = {red, green_u, green_v, blue};
    for (int i = 0; i < 4; i++) {
        out->frac[i] = chroma[i].frac;
        out->whole[i] = chroma[i].whole;
    }
    out->luma[0] = luma.whole;
    out->luma[1] = luma.frac;
    out->luma[2] = (int16_t)luma_offset;
    out->luma[3] = 0;
    return 1;
}

#endif
