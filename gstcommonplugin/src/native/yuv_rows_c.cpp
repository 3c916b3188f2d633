/* The plain row kernels: the table algorithm itself, pixel by pixel. They
 * define the output every other kernel set must reproduce bit for bit. */
#include "yuv_rows.h"

#include <string.h>

/* Per chroma sample: the three contributions in sixteenths. */
struct ChromaTerms {
    int32_t r; /* Rv */
    int32_t g; /* Gu + Gv */
    int32_t b; /* Bu */
};

static inline ChromaTerms chroma_terms(uint8_t u, uint8_t v)
{
    uint32_t ut = U_TABLE[u];
    uint32_t vt = V_TABLE[v];
    ChromaTerms t;
    t.r = (int16_t)(vt & 0xffffu);
    t.g = ((int32_t)ut >> 16) + ((int32_t)vt >> 16);
    t.b = (int16_t)(ut & 0xffffu);
    return t;
}

static inline uint8_t clamp_sum(int32_t sum)
{
    return CLAMP_TABLE[CLAMP_TABLE_BIAS + (sum >> 4)];
}

/* Blue sums reach up to 8551 (index 811, past the table's 809 entries) for
 * four (y, u) pairs; they saturate to 255 like the table's top run. */
static inline uint8_t clamp_blue(int32_t sum)
{
    int32_t index = CLAMP_TABLE_BIAS + (sum >> 4);
    return CLAMP_TABLE[index < CLAMP_TABLE_SIZE ? index : CLAMP_TABLE_SIZE - 1];
}

static inline uint32_t srgb_word(int32_t ly, const ChromaTerms &t)
{
    return 0xff000000u | (uint32_t)clamp_sum(ly + t.r) << 16 |
           (uint32_t)clamp_sum(ly + t.g) << 8 | clamp_blue(ly + t.b);
}

static inline void rgb_bytes(int32_t ly, const ChromaTerms &t, uint8_t *dst)
{
    dst[0] = clamp_sum(ly + t.r);
    dst[1] = clamp_sum(ly + t.g);
    dst[2] = clamp_blue(ly + t.b);
}

/* Stores one native word; the destination need not be aligned. */
static inline void store_word(uint8_t *dst, uint32_t word)
{
    memcpy(dst, &word, sizeof word);
}

static void rows_to_int_srgb_c(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                               const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width)
{
    for (int x = 0; x < width; x += 2) {
        ChromaTerms t = chroma_terms(u[x / 2], v[x / 2]);
        store_word(dst0 + 4 * x, srgb_word(Y_TABLE[y0[x]], t));
        store_word(dst0 + 4 * x + 4, srgb_word(Y_TABLE[y0[x + 1]], t));
        store_word(dst1 + 4 * x, srgb_word(Y_TABLE[y1[x]], t));
        store_word(dst1 + 4 * x + 4, srgb_word(Y_TABLE[y1[x + 1]], t));
    }
}

static void rows_to_byte_rgb_c(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                               const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width)
{
    for (int x = 0; x < width; x += 2) {
        ChromaTerms t = chroma_terms(u[x / 2], v[x / 2]);
        rgb_bytes(Y_TABLE[y0[x]], t, dst0 + 3 * x);
        rgb_bytes(Y_TABLE[y0[x + 1]], t, dst0 + 3 * x + 3);
        rgb_bytes(Y_TABLE[y1[x]], t, dst1 + 3 * x);
        rgb_bytes(Y_TABLE[y1[x + 1]], t, dst1 + 3 * x + 3);
    }
}

const YuvRowKernels yuv_rows_c = {"c", rows_to_int_srgb_c, rows_to_byte_rgb_c};
