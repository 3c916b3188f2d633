/* The ARM NEON row kernels: 16 pixels of each of the two rows per step.
 *
 * NEON has no 256-entry table lookup, so the kernels compute the table terms
 * instead, in 16-bit lanes, and give exactly the table values. Every term is
 * trunc(d * c * 16) for an offset sample d (y - 16, u - 128 or v - 128),
 * which is sign(d) * floor(|d| * k) with k = |c| * 16 (the double products
 * are symmetric in sign). floor(|d| * k) is |d| * whole(k) plus
 * floor(|d| * q / 32768) for a Q15 fraction q. For each coefficient q is
 * chosen so that the sum equals the double-precision table entry for every
 * |d| the samples can reach (0..239 for luma, 0..128 for chroma), including
 * the products where the double falls just below a whole number. The kernel
 * tests compare these kernels with the plain ones over every (Y, U, V).
 *
 * The clamp is the saturating narrowing shift: sat_u8(sum >> 4) with an
 * arithmetic shift, which is what CLAMP_TABLE[277 + (sum >> 4)] holds, and
 * it saturates blue sums past the table's end to 255 as the plain kernel
 * does.
 *
 * Built only for 32-bit ARM, with NEON enabled for this file alone; used
 * only when yuv_cpu_has_neon() says the CPU has NEON. */
#include "yuv_rows.h"

#if defined(TESSEL_HAVE_NEON_ROWS)

#include <arm_neon.h>

#if !defined(__ARM_NEON)
#error "yuv_rows_neon.cpp must be compiled with NEON enabled (-mfpu=neon)"
#endif
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the INT_SRGB store below assumes a little-endian target"
#endif

/* k = |c| * 16 as whole part and Q15 fraction, for the five coefficients. */
enum : int16_t {
    LUMA_WHOLE = 18, LUMA_Q15 = 20448,             /* 1.164 */
    BLUE_U_WHOLE = 32, BLUE_U_Q15 = 9435,          /* 2.018 */
    GREEN_U_WHOLE = 6, GREEN_U_Q15 = 8390,         /* -0.391 */
    GREEN_V_WHOLE = 13, GREEN_V_Q15 = 263,         /* -0.813 */
    RED_V_WHOLE = 25, RED_V_Q15 = 17565,           /* 1.596 */
};

/* An offset sample as magnitude and sign mask (all ones where negative). */
struct OffsetSamples {
    int16x8_t magnitude;
    int16x8_t sign;
};

static inline OffsetSamples offset_samples(uint8x8_t samples, uint8_t offset)
{
    /* The unsigned difference wraps modulo 2^16: read as signed it is exact. */
    int16x8_t d = vreinterpretq_s16_u16(vsubl_u8(samples, vdup_n_u8(offset)));
    OffsetSamples s;
    s.magnitude = vabsq_s16(d);
    s.sign = vshrq_n_s16(d, 15);
    return s;
}

/* trunc(d * k) for the d of s, in sixteenths. */
static inline int16x8_t table_term(const OffsetSamples &s, int16_t whole, int16_t q15)
{
    int16x8_t t = vqdmulhq_n_s16(s.magnitude, q15); /* (2 * |d| * q) >> 16 */
    t = vmlaq_n_s16(t, s.magnitude, whole);
    return vsubq_s16(veorq_s16(t, s.sign), s.sign); /* negate where d < 0 */
}

/* The chroma contributions of 8 chroma samples, each repeated for the two
 * pixels it serves: [0] covers pixels 0..7, [1] pixels 8..15. */
struct ChromaBlock {
    int16x8x2_t r; /* Rv */
    int16x8x2_t g; /* Gu + Gv */
    int16x8x2_t b; /* Bu */
};

static inline ChromaBlock chroma_block(const uint8_t *u, const uint8_t *v)
{
    OffsetSamples su = offset_samples(vld1_u8(u), 128);
    OffsetSamples sv = offset_samples(vld1_u8(v), 128);
    int16x8_t r = table_term(sv, RED_V_WHOLE, RED_V_Q15);
    int16x8_t b = table_term(su, BLUE_U_WHOLE, BLUE_U_Q15);
    /* Both green coefficients are negative. */
    int16x8_t g = vnegq_s16(vaddq_s16(table_term(su, GREEN_U_WHOLE, GREEN_U_Q15),
                                      table_term(sv, GREEN_V_WHOLE, GREEN_V_Q15)));
    ChromaBlock c;
    c.r = vzipq_s16(r, r);
    c.g = vzipq_s16(g, g);
    c.b = vzipq_s16(b, b);
    return c;
}

/* The three channels of 16 pixels of one row. */
struct RgbBlock {
    uint8x16_t r, g, b;
};

static inline uint8x16_t clamp_sums(int16x8_t ly_lo, int16x8_t ly_hi, const int16x8x2_t &term)
{
    return vcombine_u8(vqshrun_n_s16(vaddq_s16(ly_lo, term.val[0]), 4),
                       vqshrun_n_s16(vaddq_s16(ly_hi, term.val[1]), 4));
}

static inline RgbBlock rgb_block(const uint8_t *y, const ChromaBlock &c)
{
    uint8x16_t luma = vld1q_u8(y);
    int16x8_t ly_lo = table_term(offset_samples(vget_low_u8(luma), 16), LUMA_WHOLE, LUMA_Q15);
    int16x8_t ly_hi = table_term(offset_samples(vget_high_u8(luma), 16), LUMA_WHOLE, LUMA_Q15);
    RgbBlock p;
    p.r = clamp_sums(ly_lo, ly_hi, c.r);
    p.g = clamp_sums(ly_lo, ly_hi, c.g);
    p.b = clamp_sums(ly_lo, ly_hi, c.b);
    return p;
}

/* Native little-endian word 0xFFRRGGBB: bytes B, G, R, 0xFF. */
static inline void store_int_srgb(uint8_t *dst, const RgbBlock &p)
{
    uint8x16x4_t bgra = {{p.b, p.g, p.r, vdupq_n_u8(0xff)}};
    vst4q_u8(dst, bgra);
}

static inline void store_byte_rgb(uint8_t *dst, const RgbBlock &p)
{
    uint8x16x3_t rgb = {{p.r, p.g, p.b}};
    vst3q_u8(dst, rgb);
}

enum { BLOCK = 16 };

/* Runs block() for x = 0, 16, 32, ... and, when width is not a multiple of
 * 16, once more for the last 16 pixels (x = width - 16, even, so the chroma
 * stays aligned to its pixel pairs); the overlap is written twice with the
 * same bytes. Rows narrower than one block go to the plain kernel. */
template <void (*Store)(uint8_t *, const RgbBlock &), int BytesPerPixel>
static void rows_neon(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                      uint8_t *dst0, uint8_t *dst1, int width, YuvRowPairFunc plain)
{
    if (width < BLOCK) {
        plain(y0, y1, u, v, dst0, dst1, width);
        return;
    }
    for (int x = 0;; x += BLOCK) {
        if (x > width - BLOCK)
            x = width - BLOCK;
        ChromaBlock c = chroma_block(u + x / 2, v + x / 2);
        Store(dst0 + BytesPerPixel * x, rgb_block(y0 + x, c));
        Store(dst1 + BytesPerPixel * x, rgb_block(y1 + x, c));
        if (x == width - BLOCK)
            break;
    }
}

static void rows_to_int_srgb_neon(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                                  const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width)
{
    rows_neon<store_int_srgb, 4>(y0, y1, u, v, dst0, dst1, width, yuv_rows_c.to_int_srgb);
}

static void rows_to_byte_rgb_neon(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                                  const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width)
{
    rows_neon<store_byte_rgb, 3>(y0, y1, u, v, dst0, dst1, width, yuv_rows_c.to_byte_rgb);
}

const YuvRowKernels yuv_rows_neon = {"neon", rows_to_int_srgb_neon, rows_to_byte_rgb_neon};

#endif
