/* The lookup tables of the colour sets, built once in double precision so
 * that no floating point runs per frame: the BT.601 studio-range tables of
 * convert_image, and one set of tables per further matrix and range, each
 * with the coefficients the vector kernels compute the same terms with. */
#include <math.h>

#include "converter.h"
#include "converter_frame.h"
#include "yuv_rows.h"
#include "yuv_rows_arith.h"
#include "yuv_rows_neon_terms.h"

int32_t Y_TABLE[256];
uint32_t U_TABLE[256];
uint32_t V_TABLE[256];
uint8_t CLAMP_TABLE[CLAMP_TABLE_SIZE];

namespace {

/* One colour set as formulas: Ly = trunc((y - luma_offset) * luma * 16),
 * each chroma term trunc((c - 128) * coefficient * 16). The BT.601
 * limited-range coefficients are the historic three-decimal ones of
 * convert_image; the others come from each matrix's Kr and Kb (chroma scaled
 * by 255/224 for limited range), rounded to four decimals, with the limited
 * range luma scale 1.164 of the BT.601 set. */
struct ColourFormula {
    const char *name;
    int luma_offset;
    double luma, red_v, green_u, green_v, blue_u;
};

const ColourFormula kFormulas[COLOUR_SET_COUNT] = {
    {"bt601-limited", 16, 1.164, 1.596, -0.391, -0.813, 2.018},
    {"bt601-full", 0, 1.0, 1.402, -0.3441, -0.7141, 1.772},
    {"bt709-limited", 16, 1.164, 1.7927, -0.2132, -0.5329, 2.1124},
    {"bt709-full", 0, 1.0, 1.5748, -0.1873, -0.4681, 1.8556},
    {"bt2020-limited", 16, 1.164, 1.6787, -0.1873, -0.6504, 2.1418},
    {"bt2020-full", 0, 1.0, 1.4746, -0.1646, -0.5714, 1.8814},
};

/* Tables of the sets after the first (whose tables are the globals above). */
int32_t set_y[COLOUR_SET_COUNT][256];
uint32_t set_u[COLOUR_SET_COUNT][256];
uint32_t set_v[COLOUR_SET_COUNT][256];

/* The 10-bit tables of every set. A 10-bit sample s stands for the 8-bit
 * value s / 4 (GStreamer's 10-bit formats scale the same range by 4: luma
 * offset 64, chroma centre 512). Putting s / 4 into the 8-bit term,
 *
 *     trunc((s / 4 - offset) * c * 16) = trunc((s - 4 * offset) * (c * 4)),
 *
 * so a 10-bit term is the 8-bit formula with the offset times 4 and the
 * coefficient in sixteenths divided by 4: c * 4 per 10-bit step. Everything
 * after the terms is the 8-bit arithmetic: the same sums, floored in
 * sixteenths and saturated to 0..255 (one rounding, defined by the plain
 * kernels). Multiplying by 4 and 16 is exact in binary floating point, so a
 * sample 4 * v gives exactly the 8-bit term of v: 10-bit video whose low two
 * bits are zero converts as its 8-bit form does. */
int32_t set_y10[COLOUR_SET_COUNT][1024];
uint32_t set_u10[COLOUR_SET_COUNT][1024];
uint32_t set_v10[COLOUR_SET_COUNT][1024];

YuvColourSet sets[COLOUR_SET_COUNT];

/* trunc((offset sample * coefficient) * 16.0), in this order of operations:
 * the table values depend on the rounding of the double product. */
int32_t fixed_term(int offset_sample, double coefficient)
{
    return (int32_t)(((double)offset_sample * coefficient) * 16.0);
}

/* trunc((offset 10-bit sample * coefficient) * 4.0): the 10-bit form of
 * fixed_term (see set_y10). */
int32_t fixed_term10(int offset_sample, double coefficient)
{
    return (int32_t)(((double)offset_sample * coefficient) * 4.0);
}

/* High half: green contribution; low half: the 16-bit pattern of the other
 * contribution, which never touches the high half. */
uint32_t pack_terms(int32_t green, int32_t other)
{
    return ((uint32_t)green << 16) | ((uint32_t)other & 0xffffu);
}

/* The smallest fraction F near the coefficient's own for which the chroma
 * form gives trunc(d * |coefficient| * 16) for every d; 0 when none does. */
int fit_chroma(double coefficient, int *whole, int *frac)
{
    double magnitude = fabs(coefficient) * 16.0;
    *whole = (int)floor(magnitude);
    int guess = (int)((magnitude - *whole) * 65536.0);
    for (int f = guess - 1024; f <= guess + 1024; f++) {
        if (f < 0 || f > 0xffff)
            continue;
        bool exact = true;
        for (int c = 0; c < 256 && exact; c++)
            exact = arith_chroma(c, *whole, f) == fixed_term(c - 128, fabs(coefficient));
        if (exact) {
            *frac = f;
            return 1;
        }
    }
    return 0;
}

/* The smallest luma multiplier near the coefficient's own for which the
 * luma form gives every Y table entry; 0 when none does. */
int fit_luma(const ColourFormula &f, YuvArithCoefficients *k)
{
    k->luma_offset = f.luma_offset;
    int guess = (int)(f.luma * 16.0 * 1024.0);
    for (int m = guess - 64; m <= guess + 64; m++) {
        if (m < 1 || m > 0x7fff)
            continue;
        k->luma_mul = m;
        bool exact = true;
        for (int y = 0; y < 256 && exact; y++)
            exact = arith_luma(y, *k) == fixed_term(y - f.luma_offset, f.luma);
        if (exact)
            return 1;
    }
    return 0;
}

void build_set(int id, int32_t *y_table, uint32_t *u_table, uint32_t *v_table)
{
    const ColourFormula &f = kFormulas[id];
    for (int e = 0; e < 256; e++) {
        y_table[e] = fixed_term(e - f.luma_offset, f.luma);
        u_table[e] = pack_terms(fixed_term(e - 128, f.green_u), fixed_term(e - 128, f.blue_u));
        v_table[e] = pack_terms(fixed_term(e - 128, f.green_v), fixed_term(e - 128, f.red_v));
    }
    for (int e = 0; e < 1024; e++) {
        set_y10[id][e] = fixed_term10(e - 4 * f.luma_offset, f.luma);
        set_u10[id][e] = pack_terms(fixed_term10(e - 512, f.green_u), fixed_term10(e - 512, f.blue_u));
        set_v10[id][e] = pack_terms(fixed_term10(e - 512, f.green_v), fixed_term10(e - 512, f.red_v));
    }
    YuvColourSet &s = sets[id];
    s.name = f.name;
    s.y_table = y_table;
    s.u_table = u_table;
    s.v_table = v_table;
    s.y10_table = set_y10[id];
    s.u10_table = set_u10[id];
    s.v10_table = set_v10[id];
    YuvArithCoefficients &k = s.arith;
    /* A set whose terms the vector arithmetic cannot reproduce would be
     * converted by the plain kernels alone; every set defined above fits. */
    s.arith_exact = fit_luma(f, &k) && fit_chroma(f.red_v, &k.red_v_int, &k.red_v_frac) &&
                    fit_chroma(f.green_u, &k.green_u_int, &k.green_u_frac) &&
                    fit_chroma(f.green_v, &k.green_v_int, &k.green_v_frac) &&
                    fit_chroma(f.blue_u, &k.blue_u_int, &k.blue_u_frac);
    /* The NEON kernels' form of the same terms, found from the tables (a
     * set without one converts on the plain kernels there). */
    s.neon_exact = neon_coefficients_from_tables(y_table, u_table, v_table, f.luma_offset, &s.neon);
}

}  // namespace

const YuvColourSet *yuv_colour_set(int id)
{
    if (id < 0 || id >= COLOUR_SET_COUNT)
        return NULL;
    return &sets[id];
}

extern "C" {

/* Any thread, once before the first conversion (the engine calls it under
 * its initialisation once-flag). Rebuilding gives the same values. Also
 * picks the fastest row kernels the CPU can run. */
TESSEL_EXPORT void init_converter_tables(void)
{
    for (int i = 0; i < CLAMP_TABLE_SIZE; i++) {
        int k = i - CLAMP_TABLE_BIAS;
        CLAMP_TABLE[i] = (uint8_t)(k < 0 ? 0 : k > 255 ? 255 : k);
    }
    build_set(COLOURS_BT601_LIMITED, Y_TABLE, U_TABLE, V_TABLE);
    for (int id = COLOURS_BT601_LIMITED + 1; id < COLOUR_SET_COUNT; id++)
        build_set(id, set_y[id], set_u[id], set_v[id]);
    yuv_kernels_select_best();
}

}
