/* NEON row kernels for 32-bit ARM: 16 pixels of a row pair per step, the
 * table terms computed exactly in 16-bit lanes with the arithmetic of
 * yuv_rows_arith.h (NEON has no 256-entry table lookup), the clamp done by
 * the saturating narrowing shift: sat_u8(sum >> 4), an arithmetic shift, is
 * what CLAMP_TABLE[277 + (sum >> 4)] holds, and it saturates blue sums past
 * the table's end to 255 as the plain kernel does.
 *
 * Compiled with NEON for this file alone and used only when
 * yuv_cpu_has_neon() says the CPU has it (yuv_rows_dispatch.cpp). */
#include "yuv_rows.h"

#if defined(TESSEL_HAVE_NEON_ROWS)

#include <arm_neon.h>

#include "yuv_rows_arith.h"
#include "yuv_rows_blocks.h"

#if !defined(__ARM_NEON)
#error "yuv_rows_neon.cpp must be compiled with NEON enabled (-mfpu=neon)"
#endif
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the INT_SRGB store assumes a little-endian target"
#endif

namespace {

/* The chroma contributions of 8 chroma samples (16 pixels): red, the green
 * sum (to subtract) and blue, each duplicated for the two pixels it covers:
 * val[0] for pixels 0..7, val[1] for pixels 8..15. */
struct ChromaWords {
    int16x8x2_t r, g, b;
};

inline int16x8_t with_sign_of(uint16x8_t magnitude, uint16x8_t sign_mask)
{
    return vreinterpretq_s16_u16(vsubq_u16(veorq_u16(magnitude, sign_mask), sign_mask));
}

/* whole * m + ((m * frac) >> 16) for magnitudes m of at most 128. */
inline uint16x8_t chroma_magnitude(uint16x8_t m, uint16_t whole, uint16_t frac)
{
    uint16x8_t high = vcombine_u16(vshrn_n_u32(vmull_n_u16(vget_low_u16(m), frac), 16),
                                   vshrn_n_u32(vmull_n_u16(vget_high_u16(m), frac), 16));
    return vmlaq_n_u16(high, m, whole);
}

inline ChromaWords chroma_words(const uint8_t *u, const uint8_t *v, const YuvArithCoefficients &k)
{
    const uint8x8_t bias = vdup_n_u8(128);
    /* The differences wrap modulo 2^16: read as signed words they are exact. */
    int16x8_t du = vreinterpretq_s16_u16(vsubl_u8(vld1_u8(u), bias));
    int16x8_t dv = vreinterpretq_s16_u16(vsubl_u8(vld1_u8(v), bias));
    uint16x8_t su = vreinterpretq_u16_s16(vshrq_n_s16(du, 15));
    uint16x8_t sv = vreinterpretq_u16_s16(vshrq_n_s16(dv, 15));
    uint16x8_t mu = vreinterpretq_u16_s16(vabsq_s16(du));
    uint16x8_t mv = vreinterpretq_u16_s16(vabsq_s16(dv));

    int16x8_t r = with_sign_of(chroma_magnitude(mv, k.red_v_int, k.red_v_frac), sv);
    int16x8_t g = vaddq_s16(with_sign_of(chroma_magnitude(mu, k.green_u_int, k.green_u_frac), su),
                            with_sign_of(chroma_magnitude(mv, k.green_v_int, k.green_v_frac), sv));
    int16x8_t b = with_sign_of(chroma_magnitude(mu, k.blue_u_int, k.blue_u_frac), su);
    return {vzipq_s16(r, r), vzipq_s16(g, g), vzipq_s16(b, b)};
}

/* Luma terms of 8 samples. vqdmulh doubles the product, so the offset is
 * scaled by 2^(LUMA_SHIFT - 1) to give ((offset << LUMA_SHIFT) * luma_mul)
 * >> 16; the logical shift of the sign bit adds the truncation fix. */
inline int16x8_t luma_words(uint8x8_t y, const YuvArithCoefficients &k)
{
    uint16x8_t scaled = vshlq_n_u16(vsubl_u8(y, vdup_n_u8((uint8_t)k.luma_offset)), LUMA_SHIFT - 1);
    int16x8_t floor_term = vqdmulhq_n_s16(vreinterpretq_s16_u16(scaled), (int16_t)k.luma_mul);
    return vreinterpretq_s16_u16(vsraq_n_u16(vreinterpretq_u16_s16(floor_term), scaled, 15));
}

/* Clamped R, G and B bytes of 16 pixels of one row. */
struct RgbBytes {
    uint8x16_t r, g, b;
};

inline RgbBytes rgb_bytes(const uint8_t *y_row, const ChromaWords &c,
                          const YuvArithCoefficients &k)
{
    uint8x16_t y = vld1q_u8(y_row);
    int16x8_t ly_lo = luma_words(vget_low_u8(y), k);
    int16x8_t ly_hi = luma_words(vget_high_u8(y), k);
    RgbBytes out;
    out.r = vcombine_u8(vqshrun_n_s16(vaddq_s16(ly_lo, c.r.val[0]), 4),
                        vqshrun_n_s16(vaddq_s16(ly_hi, c.r.val[1]), 4));
    out.g = vcombine_u8(vqshrun_n_s16(vsubq_s16(ly_lo, c.g.val[0]), 4),
                        vqshrun_n_s16(vsubq_s16(ly_hi, c.g.val[1]), 4));
    out.b = vcombine_u8(vqshrun_n_s16(vaddq_s16(ly_lo, c.b.val[0]), 4),
                        vqshrun_n_s16(vaddq_s16(ly_hi, c.b.val[1]), 4));
    return out;
}

/* 16 pixels as native 0xFFRRGGBB words: bytes B, G, R, 0xFF. */
inline void store_srgb(uint8_t *dst, const RgbBytes &p)
{
    uint8x16x4_t bgra = {{p.b, p.g, p.r, vdupq_n_u8(0xff)}};
    vst4q_u8(dst, bgra);
}

/* 16 pixels as 48 bytes R, G, B. */
inline void store_rgb(uint8_t *dst, const RgbBytes &p)
{
    uint8x16x3_t rgb = {{p.r, p.g, p.b}};
    vst3q_u8(dst, rgb);
}

void rows_to_int_srgb_neon(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    const YuvArithCoefficients k = colours->arith;
    convert_in_blocks<16>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_c.to_int_srgb, [&](int x) {
        ChromaWords c = chroma_words(u + x / 2, v + x / 2, k);
        store_srgb(dst0 + 4 * x, rgb_bytes(y0 + x, c, k));
        store_srgb(dst1 + 4 * x, rgb_bytes(y1 + x, c, k));
    });
}

void rows_to_byte_rgb_neon(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    const YuvArithCoefficients k = colours->arith;
    convert_in_blocks<16>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_c.to_byte_rgb, [&](int x) {
        ChromaWords c = chroma_words(u + x / 2, v + x / 2, k);
        store_rgb(dst0 + 3 * x, rgb_bytes(y0 + x, c, k));
        store_rgb(dst1 + 3 * x, rgb_bytes(y1 + x, c, k));
    });
}

}  // namespace

const YuvRowKernels yuv_rows_neon = {"neon", rows_to_int_srgb_neon, rows_to_byte_rgb_neon};

#endif
