/* The four lookup tables of the BT.601 studio-range conversion, built once
 * in double precision so that no floating point runs per frame. */
#include "converter.h"
#include "yuv_rows.h"

int32_t Y_TABLE[256];
uint32_t U_TABLE[256];
uint32_t V_TABLE[256];
uint8_t CLAMP_TABLE[CLAMP_TABLE_SIZE];

/* trunc((offset sample * coefficient) * 16.0), in this order of operations:
 * the table values depend on the rounding of the double product. */
static int32_t fixed_term(int offset_sample, double coefficient)
{
    return (int32_t)(((double)offset_sample * coefficient) * 16.0);
}

/* High half: green contribution; low half: the 16-bit pattern of the other
 * contribution, which never touches the high half. */
static uint32_t pack_terms(int32_t green, int32_t other)
{
    return ((uint32_t)green << 16) | ((uint32_t)other & 0xffffu);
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
    for (int e = 0; e < 256; e++) {
        Y_TABLE[e] = fixed_term(e - 16, 1.164);
        U_TABLE[e] = pack_terms(fixed_term(e - 128, -0.391), fixed_term(e - 128, 2.018));
        V_TABLE[e] = pack_terms(fixed_term(e - 128, -0.813), fixed_term(e - 128, 1.596));
    }
    yuv_kernels_select_best();
}

}
