/* The plain row kernels: the table algorithm itself, pixel by pixel, with
 * the tables of the colour set they are given. They define the output every
 * other kernel set must reproduce bit for bit. */
#include "yuv_rows.h"

#include <string.h>

namespace {

/* Per chroma sample: the three contributions in sixteenths. */
struct ChromaTerms {
    int32_t r; /* Rv */
    int32_t g; /* Gu + Gv */
    int32_t b; /* Bu */
};

/* The terms of the table entries u and v (tables of 256 or 1024). */
inline ChromaTerms chroma_terms(uint32_t u, uint32_t v, const uint32_t *u_table,
                               const uint32_t *v_table)
{
    uint32_t ut = u_table[u];
    uint32_t vt = v_table[v];
    ChromaTerms t;
    t.r = (int16_t)(vt & 0xffffu);
    t.g = ((int32_t)ut >> 16) + ((int32_t)vt >> 16);
    t.b = (int16_t)(ut & 0xffffu);
    return t;
}

/* CLAMP_TABLE[277 + (sum >> 4)]: every entry of the table holds its index
 * minus 277 saturated to 0..255, so the lookup is the saturation of the
 * floored sixteenths, computed here instead of loaded. On ARM that is one
 * instruction (usat with its shift) where the lookup takes an address and a
 * load; and it also covers the blue sums that reach past either end of the
 * table (BT.601 limited range: up to 8551, index 811, for four (y, u) pairs;
 * below index 0 in the limited-range sets with a larger blue coefficient)
 * with the 255 and 0 of the table's two runs. */
inline uint8_t clamp_sum(int32_t sum)
{
    int32_t whole = sum >> 4;
    return (uint8_t)(whole < 0 ? 0 : whole > 255 ? 255 : whole);
}

inline uint32_t srgb_word(int32_t ly, const ChromaTerms &t)
{
    return 0xff000000u | (uint32_t)clamp_sum(ly + t.r) << 16 |
           (uint32_t)clamp_sum(ly + t.g) << 8 | clamp_sum(ly + t.b);
}

inline void rgb_bytes(int32_t ly, const ChromaTerms &t, uint8_t *dst)
{
    dst[0] = clamp_sum(ly + t.r);
    dst[1] = clamp_sum(ly + t.g);
    dst[2] = clamp_sum(ly + t.b);
}

/* Stores one native word; the destination need not be aligned. */
inline void store_word(uint8_t *dst, uint32_t word)
{
    memcpy(dst, &word, sizeof word);
}

/* Step: bytes from one chroma sample to the next (yuv_row_chroma_step). */
template <int Step>
void rows_to_int_srgb_c(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                        uint8_t *dst0, uint8_t *dst1, int width, const YuvColourSet *colours)
{
    /* The table addresses in locals: the stores could alias the set, and
     * the compiler would read them from it again for every block. */
    const int32_t *y_table = colours->y_table;
    const uint32_t *u_table = colours->u_table, *v_table = colours->v_table;
    for (int x = 0; x < width; x += 2) {
        ChromaTerms t = chroma_terms(u[x / 2 * Step], v[x / 2 * Step], u_table, v_table);
        store_word(dst0 + 4 * x, srgb_word(y_table[y0[x]], t));
        store_word(dst0 + 4 * x + 4, srgb_word(y_table[y0[x + 1]], t));
        store_word(dst1 + 4 * x, srgb_word(y_table[y1[x]], t));
        store_word(dst1 + 4 * x + 4, srgb_word(y_table[y1[x + 1]], t));
    }
}

template <int Step>
void rows_to_byte_rgb_c(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                        uint8_t *dst0, uint8_t *dst1, int width, const YuvColourSet *colours)
{
    /* The table addresses in locals: the stores could alias the set, and
     * the compiler would read them from it again for every block. */
    const int32_t *y_table = colours->y_table;
    const uint32_t *u_table = colours->u_table, *v_table = colours->v_table;
    for (int x = 0; x < width; x += 2) {
        ChromaTerms t = chroma_terms(u[x / 2 * Step], v[x / 2 * Step], u_table, v_table);
        rgb_bytes(y_table[y0[x]], t, dst0 + 3 * x);
        rgb_bytes(y_table[y0[x + 1]], t, dst0 + 3 * x + 3);
        rgb_bytes(y_table[y1[x]], t, dst1 + 3 * x);
        rgb_bytes(y_table[y1[x + 1]], t, dst1 + 3 * x + 3);
    }
}

/* A 10-bit sample: the little-endian word at p, its value in the low 10
 * bits (Shift 0; bits above are ignored) or the high 10 bits (Shift 6). */
template <int Shift>
inline uint32_t sample10(const uint8_t *p)
{
    const uint32_t word = (uint32_t)p[0] | (uint32_t)p[1] << 8;
    return (word >> Shift) & 1023u;
}

/* Where a pixel goes: a native word (INT_SRGB) or three bytes R, G, B. */
struct PutWord {
    static void put(int32_t ly, const ChromaTerms &t, uint8_t *row, int x) { store_word(row + 4 * x, srgb_word(ly, t)); }
};
struct PutBytes {
    static void put(int32_t ly, const ChromaTerms &t, uint8_t *row, int x) { rgb_bytes(ly, t, row + 3 * x); }
};

/* A row pair of 10-bit samples through the 10-bit tables, any width: Y of
 * pixel x at 2x bytes, its chroma at (x / 2) * ChromaStep bytes. */
template <int Shift, int ChromaStep, typename Put>
void rows10_c(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v, uint8_t *dst0,
              uint8_t *dst1, int width, const YuvColourSet *colours)
{
    const int32_t *y_table = colours->y10_table;
    const uint32_t *u_table = colours->u10_table, *v_table = colours->v10_table;
    for (int x = 0; x < width; x++) {
        const int c = x / 2 * ChromaStep;
        ChromaTerms t = chroma_terms(sample10<Shift>(u + c), sample10<Shift>(v + c), u_table, v_table);
        Put::put(y_table[sample10<Shift>(y0 + 2 * x)], t, dst0, x);
        Put::put(y_table[sample10<Shift>(y1 + 2 * x)], t, dst1, x);
    }
}

/* One row with its own chroma: Y of pixel x at y[x * YStep], its chroma
 * at (x >> ChromaShift) * ChromaStep. */
template <int YStep, int ChromaShift, int ChromaStep, typename Put>
void row_c(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst, int width,
           const YuvColourSet *colours)
{
    const int32_t *y_table = colours->y_table;
    const uint32_t *u_table = colours->u_table, *v_table = colours->v_table;
    for (int x = 0; x < width; x++) {
        const int c = (x >> ChromaShift) * ChromaStep;
        Put::put(y_table[y[x * YStep]], chroma_terms(u[c], v[c], u_table, v_table), dst, x);
    }
}

}  // namespace

void yuv_pixel_to_int_srgb(uint8_t y, uint8_t u, uint8_t v, uint8_t *dst,
                           const YuvColourSet *colours)
{
    store_word(dst, srgb_word(colours->y_table[y], chroma_terms(u, v, colours->u_table, colours->v_table)));
}

void yuv_pixel_to_byte_rgb(uint8_t y, uint8_t u, uint8_t v, uint8_t *dst,
                           const YuvColourSet *colours)
{
    rgb_bytes(colours->y_table[y], chroma_terms(u, v, colours->u_table, colours->v_table), dst);
}

YuvRowPairFunc yuv_row_pair_kernel(const YuvRowKernels *set, int format, int output)
{
    YuvRowPairFunc f = set->rows[format][output];
    return f != NULL ? f : yuv_rows_c.rows[format][output];
}

YuvRowFunc yuv_single_row_kernel(const YuvRowKernels *set, int format, int output)
{
    YuvRowFunc f = set->row[format][output];
    return f != NULL ? f : yuv_rows_c.row[format][output];
}

/* The two semi-planar formats differ only in which pointer comes first, as
 * do the two packed ones. */
const YuvRowKernels yuv_rows_c = {"c",
                                  {{rows_to_int_srgb_c<1>, rows_to_byte_rgb_c<1>},
                                   {rows_to_int_srgb_c<2>, rows_to_byte_rgb_c<2>},
                                   {rows_to_int_srgb_c<2>, rows_to_byte_rgb_c<2>},
                                   {rows10_c<0, 2, PutWord>, rows10_c<0, 2, PutBytes>},
                                   {rows10_c<6, 4, PutWord>, rows10_c<6, 4, PutBytes>}},
                                  {{row_c<1, 1, 1, PutWord>, row_c<1, 1, 1, PutBytes>},
                                   {row_c<1, 0, 1, PutWord>, row_c<1, 0, 1, PutBytes>},
                                   {row_c<2, 1, 4, PutWord>, row_c<2, 1, 4, PutBytes>}}};
