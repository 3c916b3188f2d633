/* The colour tables and the row kernels of the YUV 4:2:0 to RGB conversion.
 * Private to the converter unit.
 *
 * The tables are the definition of the conversion: every kernel must give
 * exactly the bytes the plain kernel (yuv_rows_c.cpp) computes from them.
 * A kernel converts one pair of output rows: both rows share one row of
 * chroma samples, and each chroma sample serves a 2 x 2 block of pixels.
 *
 * Adding a kernel set (e.g. NEON): write yuv_rows_<name>.cpp defining a
 * YuvRowKernels constant, declare it below, and let yuv_kernels_for_cpu()
 * in yuv_rows_dispatch.cpp list it when the CPU can run it. The tests run
 * every listed set against the plain one. */
#ifndef TESSEL_YUV_ROWS_H
#define TESSEL_YUV_ROWS_H

#include <stdint.h>

/* Fixed point in sixteenths. Written once by init_converter_tables (on the
 * thread that initialises the library, before any conversion); read-only
 * afterwards, from any thread. */
extern int32_t Y_TABLE[256];     /* luma term Ly */
extern uint32_t U_TABLE[256];    /* Gu << 16 | (Bu & 0xffff) */
extern uint32_t V_TABLE[256];    /* Gv << 16 | (Rv & 0xffff) */
enum { CLAMP_TABLE_SIZE = 809, CLAMP_TABLE_BIAS = 277 };
extern uint8_t CLAMP_TABLE[CLAMP_TABLE_SIZE]; /* [277 + (sum >> 4)] -> 0..255 */

/* Converts the pixel pair rows y0 and y1 (width luma samples each, width
 * even) with the chroma rows u and v (width / 2 samples each) into dst0 and
 * dst1. Reads and writes exactly width pixels per row; no alignment needed. */
typedef void (*YuvRowPairFunc)(const uint8_t *y0, const uint8_t *y1,
                               const uint8_t *u, const uint8_t *v,
                               uint8_t *dst0, uint8_t *dst1, int width);

/* One implementation of the conversion, one kernel per output layout. */
struct YuvRowKernels {
    const char *name;          /* "c", "sse2", "avx2", "avx512", "neon" */
    YuvRowPairFunc to_int_srgb; /* native 32-bit words 0xFFRRGGBB */
    YuvRowPairFunc to_byte_rgb; /* bytes R, G, B */
};

/* The plain table-driven kernels: available everywhere, the reference. */
extern const YuvRowKernels yuv_rows_c;
#if defined(__x86_64__)
extern const YuvRowKernels yuv_rows_sse2;
extern const YuvRowKernels yuv_rows_avx2;
extern const YuvRowKernels yuv_rows_avx512; /* needs AVX-512BW */
#endif
#if defined(TESSEL_HAVE_NEON_ROWS)
/* Built only when targeting ARM and yuv_rows_neon.cpp exists (see
 * gstcommonplugin/CMakeLists.txt). */
extern const YuvRowKernels yuv_rows_neon;
int yuv_cpu_has_neon(void); /* 1 when the running CPU has NEON */
#endif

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
