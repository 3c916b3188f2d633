/* The colour tables and the row kernels of the YUV 4:2:0 to RGB conversion.
 * Private to the converter unit.
 *
 * The tables are the definition of the conversion: every kernel must give
 * exactly the bytes the plain kernel (yuv_rows_c.cpp) computes from them,
 * for every colour set (converter_frame.h lists the sets).
 * A kernel converts one pair of output rows: both rows share one row of
 * chroma samples, and each chroma sample serves a 2 x 2 block of pixels.
 * Each set has one kernel per chroma row layout and output layout (the
 * table of YuvRowKernels).
 *
 * Adding a kernel set: write yuv_rows_<name>.cpp defining a
 * YuvRowKernels constant, declare it below, and let yuv_kernels_for_cpu()
 * in yuv_rows_dispatch.cpp list it when the CPU can run it. The tests run
 * every listed set against the plain one. */
#ifndef TESSEL_YUV_ROWS_H
#define TESSEL_YUV_ROWS_H

#include <stdint.h>

/* Fixed point in sixteenths. Written once by init_converter_tables (on the
 * thread that initialises the library, before any conversion); read-only
 * afterwards, from any thread. These are the tables of the BT.601
 * limited-range set, the set convert_image uses. */
extern int32_t Y_TABLE[256];     /* luma term Ly */
extern uint32_t U_TABLE[256];    /* Gu << 16 | (Bu & 0xffff) */
extern uint32_t V_TABLE[256];    /* Gv << 16 | (Rv & 0xffff) */
enum { CLAMP_TABLE_SIZE = 809, CLAMP_TABLE_BIAS = 277 };
extern uint8_t CLAMP_TABLE[CLAMP_TABLE_SIZE]; /* [277 + (sum >> 4)] -> 0..255 */

/* The table terms of one colour set in the exact integer forms of
 * yuv_rows_arith.h, for the vector kernels (which compute the terms instead
 * of loading them). All values fit in 16 bits. */
struct YuvArithCoefficients {
    int luma_offset;                /* 16 (limited range) or 0 (full range) */
    int luma_mul;                   /* luma coefficient * 16 * 1024, fitted */
    int red_v_int, red_v_frac;      /* Rv */
    int green_u_int, green_u_frac;  /* -Gu (the kernels subtract it) */
    int green_v_int, green_v_frac;  /* -Gv (subtracted) */
    int blue_u_int, blue_u_frac;    /* Bu */
};

/* The same terms in the form the NEON kernels compute them
 * (yuv_rows_neon_terms.h), four 16-bit lanes each, in the order the kernels
 * load them. */
struct NeonCoefficients {
    int16_t frac[4];  /* red of V, green of U, green of V, blue of U */
    int16_t whole[4]; /* same order */
    int16_t luma[4];  /* whole, frac, offset, 0 */
};

/* One colour set (a matrix and a range): tables for the plain kernels and
 * the same terms as coefficients for the vector kernels. Built by
 * init_converter_tables, read-only afterwards; kernels get it as their last
 * argument. */
struct YuvColourSet {
    const char *name;              /* "bt601-limited", ... */
    const int32_t *y_table;        /* as Y_TABLE */
    const uint32_t *u_table;       /* as U_TABLE */
    const uint32_t *v_table;       /* as V_TABLE */
    /* The same terms for 10-bit samples (1024 entries each, same packing):
     * converter_tables.cpp says how they follow from the 8-bit ones. */
    const int32_t *y10_table;
    const uint32_t *u10_table;
    const uint32_t *v10_table;
    YuvArithCoefficients arith;
    int arith_exact;               /* 1 when arith reproduces every table entry */
    NeonCoefficients neon;
    int neon_exact;                /* 1 when neon reproduces every table entry */
};

/* Converts the pixel pair rows y0 and y1 (width luma samples each, width
 * even) with one row of chroma samples, each serving the 2 x 2 block of
 * pixels above it, into dst0 and dst1, with the terms of colours. Reads and
 * writes exactly width pixels per row; no alignment needed. y1 may equal y0
 * and dst1 dst0 (the last row of an odd height).
 *
 * Where the chroma samples lie depends on the row format (YuvRowFormat):
 * planar rows have width / 2 U samples at u and as many V samples at v;
 * semi-planar rows interleave them, u and v pointing at the first U and the
 * first V byte, each sample two bytes after the one before (NV12: v is
 * u + 1; NV21: u is v + 1). */
typedef void (*YuvRowPairFunc)(const uint8_t *y0, const uint8_t *y1,
                               const uint8_t *u, const uint8_t *v,
                               uint8_t *dst0, uint8_t *dst1, int width,
                               const YuvColourSet *colours);

/* How one row of chroma samples is laid out: the first index of
 * YuvRowKernels::rows. */
enum YuvRowFormat {
    ROWS_PLANAR = 0, /* I420, YV12: U and V rows of their own */
    ROWS_NV12,       /* one interleaved row U, V, U, V, ... */
    ROWS_NV21,       /* one interleaved row V, U, V, U, ... */
    /* 10-bit samples in 16-bit little-endian words; rows of any width
     * (odd ones too), y, u and v pointing at the first word of each: */
    ROWS_PLANAR_10,  /* I420_10LE: the value in the low 10 bits (the rest ignored) */
    ROWS_P010,       /* P010_10LE: words U, V, U, V, ..., the value in the high 10 bits */
    ROW_FORMAT_COUNT
};

/* Bytes from one chroma sample of a row to the next. */
constexpr int yuv_row_chroma_step(int row_format)
{
    return row_format == ROWS_PLANAR ? 1 : row_format == ROWS_P010 ? 4 : 2;
}

/* The output layouts: the second index of YuvRowKernels::rows. */
enum YuvRowOutput {
    ROWS_TO_INT_SRGB = 0, /* native 32-bit words 0xFFRRGGBB */
    ROWS_TO_BYTE_RGB,     /* bytes R, G, B */
    ROW_OUTPUT_COUNT
};

/* Converts one row of width pixels (any width) whose chroma is its own
 * (4:2:2 and 4:4:4) into dst. The formats (YuvSingleRowFormat) say how far
 * apart the samples lie: y, u and v point at the row's first Y, U and V
 * sample. */
typedef void (*YuvRowFunc)(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                           int width, const YuvColourSet *colours);

/* Rows with chroma of their own: the first index of YuvRowKernels::row. */
enum YuvSingleRowFormat {
    ROW_PLANAR_422 = 0, /* Y42B: Y at y[x], U and V at u[x / 2], v[x / 2] */
    ROW_PLANAR_444,     /* Y444: Y, U and V at y[x], u[x], v[x] */
    ROW_PACKED_422,     /* YUY2, UYVY: Y at y[2x], U and V at u[4 (x / 2)], v[4 (x / 2)] */
    SINGLE_ROW_FORMAT_COUNT
};

/* One implementation of the conversion: a kernel per row format and output
 * layout. An entry left NULL means the plain set's kernel serves (the plain
 * set has every entry). */
struct YuvRowKernels {
    const char *name; /* "c", "sse2", "avx2", "avx512", "neon" */
    YuvRowPairFunc rows[ROW_FORMAT_COUNT][ROW_OUTPUT_COUNT];
    YuvRowFunc row[SINGLE_ROW_FORMAT_COUNT][ROW_OUTPUT_COUNT];
};

/* The kernel of set for a row format and output. */
YuvRowPairFunc yuv_row_pair_kernel(const YuvRowKernels *set, int format, int output);
YuvRowFunc yuv_single_row_kernel(const YuvRowKernels *set, int format, int output);

/* The plain table-driven kernels: available everywhere, the reference. */
extern const YuvRowKernels yuv_rows_c;

/* One pixel through the plain tables of colours (the last column of an odd
 * width): a 32-bit word or three bytes R, G, B at dst. */
void yuv_pixel_to_int_srgb(uint8_t y, uint8_t u, uint8_t v, uint8_t *dst,
                           const YuvColourSet *colours);
void yuv_pixel_to_byte_rgb(uint8_t y, uint8_t u, uint8_t v, uint8_t *dst,
                           const YuvColourSet *colours);
#if defined(__x86_64__)
extern const YuvRowKernels yuv_rows_sse2;
extern const YuvRowKernels yuv_rows_avx2;
extern const YuvRowKernels yuv_rows_avx512; /* needs AVX-512BW */
#endif
#if defined(TESSEL_HAVE_NEON_ROWS)
/* Built only when targeting 32-bit ARM (see gstcommonplugin/CMakeLists.txt). */
extern const YuvRowKernels yuv_rows_neon;
int yuv_cpu_has_neon(void); /* 1 when the running CPU has NEON */
#endif

/* The colour set with the given ColourSetId (converter_frame.h), or NULL
 * for an id out of range. Valid after init_converter_tables. */
const YuvColourSet *yuv_colour_set(int id);

/* The kernel sets this build has and this CPU can run, plain first and the
 * fastest last. Stores up to max pointers into sets; returns how many. */
int yuv_kernels_for_cpu(const YuvRowKernels **sets, int max);

/* The set convert_image uses. Starts as the plain set; init_converter_tables
 * picks the fastest one. Written only at initialisation (or by tests). */
const YuvRowKernels *yuv_kernels_active(void);

/* Makes the named set the active one if the CPU can run it; returns 1 then,
 * else 0 and leaves the active set alone. For tests and benchmarks. */
int yuv_kernels_select(const char *name);

/* Makes the fastest set the active one. */
void yuv_kernels_select_best(void);

#endif
