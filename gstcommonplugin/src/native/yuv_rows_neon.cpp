/* NEON row kernels for 32-bit ARM: 16 pixels of a row pair per step.
 *
 * NEON has no 256-entry table lookup, so the table terms are computed, in
 * 16-bit lanes, in the form of yuv_rows_neon_terms.h: one vqdmulh, one
 * multiply-accumulate and one sign-bit accumulate per term, with the
 * constants of the colour set (found from its tables when they are built)
 * loaded once per call. Interleaved chroma rows (NV12, NV21) come apart in
 * the de-interleaving load vld2, at the cost of a planar load. The chroma
 * terms of 8 blocks are computed once and serve both rows; one zip
 * doubles each for the two pixels of its block. The clamp is the
 * saturating narrowing shift: sat_u8(sum >> 4), an arithmetic shift, is
 * what CLAMP_TABLE[277 + (sum >> 4)] holds, and it saturates blue sums past
 * the table's end to 255 as the plain kernel does. vst4 / vst3 interleave
 * the channels on the way out.
 *
 * Written with intrinsics alone. gcc still moves some store operands
 * through the stack (about a sixth of the loop); naming the store
 * registers in inline assembly saves that, which is not worth assembly's
 * cost in review and portability while the loop is within its budget.
 *
 * Compiled with NEON for this file alone and used only when
 * yuv_cpu_has_neon() says the CPU has it (yuv_rows_dispatch.cpp). */
#include "yuv_rows.h"

#if defined(TESSEL_HAVE_NEON_ROWS)

#include <arm_neon.h>

#include "yuv_rows_blocks.h" /* TESSEL_ALWAYS_INLINE */
#include "yuv_rows_neon_terms.h"

#if !defined(__ARM_NEON)
#error "yuv_rows_neon.cpp must be compiled with NEON enabled (-mfpu=neon)"
#endif
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the INT_SRGB store assumes a little-endian target"
#endif

namespace {

/* The colour set's constants in registers, for one call. */
struct Constants {
    int16x4_t frac, whole; /* lanes NEON_RED_V, NEON_GREEN_U, NEON_GREEN_V, NEON_BLUE_U */
    int16x4_t luma;        /* whole, frac */
    uint8x8_t luma_offset, chroma_offset;
};

inline Constants load_constants(const NeonCoefficients &k)
{
    Constants c;
    c.frac = vld1_s16(k.frac);
    c.whole = vld1_s16(k.whole);
    c.luma = vld1_s16(k.luma);
    c.luma_offset = vdup_n_u8((uint8_t)k.luma[2]);
    c.chroma_offset = vdup_n_u8(128);
    return c;
}

/* t + (d < 0): adds the sign bit of d, turning a floor into truncation. */
inline int16x8_t plus_sign_of(int16x8_t t, int16x8_t d)
{
    return vreinterpretq_s16_u16(
        vsraq_n_u16(vreinterpretq_u16_s16(t), vreinterpretq_u16_s16(d), 15));
}

/* The offset d = sample - offset of 8 samples; wraps modulo 2^16, so the
 * signed lanes are exact. */
inline int16x8_t offsets(uint8x8_t samples, uint8x8_t offset)
{
    return vreinterpretq_s16_u16(vsubl_u8(samples, offset));
}

/* The chroma terms of 8 chroma samples, one lane per 2 x 2 block: red and
 * blue to add, green (both green terms, as magnitudes) to subtract. */
struct ChromaTerms {
    int16x8_t r, g, b;
};

/* 8 U and 8 V samples from a chroma row of the given format (yuv_rows.h):
 * two 8-byte loads for planar rows, one de-interleaving load of 16 bytes
 * for interleaved ones. */
template <int Format>
inline uint8x8x2_t chroma_samples(const uint8_t *u, const uint8_t *v)
{
    if (Format == ROWS_PLANAR)
        return uint8x8x2_t{{vld1_u8(u), vld1_u8(v)}};
    uint8x8x2_t pairs = vld2_u8(Format == ROWS_NV12 ? u : v);
    if (Format == ROWS_NV21)
        return uint8x8x2_t{{pairs.val[1], pairs.val[0]}};
    return pairs;
}

template <int Format>
inline ChromaTerms chroma_terms(const uint8_t *u, const uint8_t *v, const Constants &c)
{
    uint8x8x2_t uv = chroma_samples<Format>(u, v);
    int16x8_t du = offsets(uv.val[0], c.chroma_offset);
    int16x8_t dv = offsets(uv.val[1], c.chroma_offset);
    ChromaTerms t;
    t.r = vqdmulhq_lane_s16(dv, c.frac, NEON_RED_V);
    t.r = plus_sign_of(vmlaq_lane_s16(t.r, dv, c.whole, NEON_RED_V), dv);
    t.b = vqdmulhq_lane_s16(du, c.frac, NEON_BLUE_U);
    t.b = plus_sign_of(vmlaq_lane_s16(t.b, du, c.whole, NEON_BLUE_U), du);
    t.g = vaddq_s16(vqdmulhq_lane_s16(du, c.frac, NEON_GREEN_U),
                    vqdmulhq_lane_s16(dv, c.frac, NEON_GREEN_V));
    t.g = vmlaq_lane_s16(t.g, du, c.whole, NEON_GREEN_U);
    t.g = vmlaq_lane_s16(t.g, dv, c.whole, NEON_GREEN_V);
    t.g = plus_sign_of(plus_sign_of(t.g, du), dv);
    return t;
}

/* The luma terms of 8 samples. */
inline int16x8_t luma_terms(uint8x8_t y, const Constants &c)
{
    int16x8_t d = offsets(y, c.luma_offset);
    int16x8_t t = vqdmulhq_lane_s16(d, c.luma, 1);
    return plus_sign_of(vmlaq_lane_s16(t, d, c.luma, 0), d);
}

/* Each chroma term twice in a row, once for each pixel of its block:
 * val[0] for pixels 0 to 7, val[1] for pixels 8 to 15. */
struct PixelTerms {
    int16x8x2_t r, g, b;
};

inline PixelTerms pixel_terms(const ChromaTerms &t)
{
    return {vzipq_s16(t.r, t.r), vzipq_s16(t.g, t.g), vzipq_s16(t.b, t.b)};
}

/* Clamped B, G, R bytes of 8 pixels: half 0 or 1 of a block. */
struct RgbBytes {
    uint8x8_t b, g, r;
};

inline RgbBytes rgb_bytes(int16x8_t luma, const PixelTerms &t, int half)
{
    return {vqshrun_n_s16(vaddq_s16(luma, t.b.val[half]), 4),
            vqshrun_n_s16(vsubq_s16(luma, t.g.val[half]), 4),
            vqshrun_n_s16(vaddq_s16(luma, t.r.val[half]), 4)};
}

/* 16 pixels of a row as native 0xFFRRGGBB words: bytes B, G, R, 0xFF. */
inline void row_to_srgb(const uint8_t *y_row, uint8_t *dst, const PixelTerms &t,
                        const Constants &c, uint8x8_t alpha)
{
    uint8x16_t y = vld1q_u8(y_row);
    RgbBytes lo = rgb_bytes(luma_terms(vget_low_u8(y), c), t, 0);
    RgbBytes hi = rgb_bytes(luma_terms(vget_high_u8(y), c), t, 1);
    vst4_u8(dst, uint8x8x4_t{{lo.b, lo.g, lo.r, alpha}});
    vst4_u8(dst + 32, uint8x8x4_t{{hi.b, hi.g, hi.r, alpha}});
}

/* 16 pixels of a row as 48 bytes R, G, B. */
inline void row_to_rgb(const uint8_t *y_row, uint8_t *dst, const PixelTerms &t, const Constants &c)
{
    uint8x16_t y = vld1q_u8(y_row);
    RgbBytes lo = rgb_bytes(luma_terms(vget_low_u8(y), c), t, 0);
    RgbBytes hi = rgb_bytes(luma_terms(vget_high_u8(y), c), t, 1);
    vst3_u8(dst, uint8x8x3_t{{lo.r, lo.g, lo.b}});
    vst3_u8(dst + 24, uint8x8x3_t{{hi.r, hi.g, hi.b}});
}

/* Converts a row pair of at least 16 pixels in blocks of 16 with
 * step(y0, y1, u, v, dst0, dst1), Bpp output bytes a pixel, chroma samples
 * CStep bytes apart. When width is
 * not a multiple of 16 the last block overlaps the one before it and
 * rewrites the same values. */
template <int Bpp, int CStep, typename Step>
inline void TESSEL_ALWAYS_INLINE walk_blocks(const uint8_t *y0, const uint8_t *y1,
                                             const uint8_t *u, const uint8_t *v, uint8_t *dst0,
                                             uint8_t *dst1, int width, Step step)
{
    int blocks = width / 16;
    do {
        step(y0, y1, u, v, dst0, dst1);
        y0 += 16;
        y1 += 16;
        u += 8 * CStep;
        v += 8 * CStep;
        dst0 += 16 * Bpp;
        dst1 += 16 * Bpp;
    } while (--blocks > 0);
    int back = (16 - width % 16) % 16; /* even, as width is */
    if (back != 0)
        step(y0 - back, y1 - back, u - back / 2 * CStep, v - back / 2 * CStep, dst0 - back * Bpp,
             dst1 - back * Bpp);
}

template <int Format>
void rows_to_int_srgb_neon(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    if (!colours->neon_exact || width < 16) {
        yuv_rows_c.rows[Format][ROWS_TO_INT_SRGB](y0, y1, u, v, dst0, dst1, width, colours);
        return;
    }
    const Constants c = load_constants(colours->neon);
    const uint8x8_t alpha = vdup_n_u8(0xff);
    walk_blocks<4, yuv_row_chroma_step(Format)>(
        y0, y1, u, v, dst0, dst1, width,
        [&](const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
            uint8_t *dst0, uint8_t *dst1) TESSEL_ALWAYS_INLINE {
            PixelTerms t = pixel_terms(chroma_terms<Format>(u, v, c));
            row_to_srgb(y0, dst0, t, c, alpha);
            row_to_srgb(y1, dst1, t, c, alpha);
        });
}

template <int Format>
void rows_to_byte_rgb_neon(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    if (!colours->neon_exact || width < 16) {
        yuv_rows_c.rows[Format][ROWS_TO_BYTE_RGB](y0, y1, u, v, dst0, dst1, width, colours);
        return;
    }
    const Constants c = load_constants(colours->neon);
    walk_blocks<3, yuv_row_chroma_step(Format)>(
        y0, y1, u, v, dst0, dst1, width,
        [&](const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
            uint8_t *dst0, uint8_t *dst1) TESSEL_ALWAYS_INLINE {
            PixelTerms t = pixel_terms(chroma_terms<Format>(u, v, c));
            row_to_rgb(y0, dst0, t, c);
            row_to_rgb(y1, dst1, t, c);
        });
}

}  // namespace

const YuvRowKernels yuv_rows_neon = {
    "neon",
    {{rows_to_int_srgb_neon<ROWS_PLANAR>, rows_to_byte_rgb_neon<ROWS_PLANAR>},
     {rows_to_int_srgb_neon<ROWS_NV12>, rows_to_byte_rgb_neon<ROWS_NV12>},
     {rows_to_int_srgb_neon<ROWS_NV21>, rows_to_byte_rgb_neon<ROWS_NV21>}},
    {}};

#endif
