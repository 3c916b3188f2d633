/* SSE2 row kernels (every x86-64 CPU has SSE2): 16 pixels of a row pair
 * per step, the table terms computed exactly in 16-bit lanes with the
 * colour set's coefficients (yuv_rows_arith.h), the clamp done by the
 * saturating pack. */
#if defined(__x86_64__)

#include <emmintrin.h>

#include "yuv_rows.h"
#include "yuv_rows_arith.h"
#include "yuv_rows_blocks.h"

namespace {

/* A colour set's coefficients, broadcast once per row pair. */
struct Broadcast {
    __m128i operator()(int value) const { return _mm_set1_epi16((short)value); }
};
using Coefficients = VectorCoefficients<Broadcast>;

/* The chroma contributions of 8 chroma samples (16 pixels): red, the green
 * sum (to subtract) and blue, each duplicated for the two pixels it covers,
 * as words for pixels 0..7 (lo) and 8..15 (hi). */
struct ChromaWords {
    __m128i r_lo, r_hi, g_lo, g_hi, b_lo, b_hi;
};

inline __m128i with_sign_of(__m128i magnitude, __m128i sign_mask)
{
    return _mm_sub_epi16(_mm_xor_si128(magnitude, sign_mask), sign_mask);
}

inline __m128i chroma_magnitude(__m128i m, __m128i whole, __m128i frac)
{
    return _mm_add_epi16(_mm_mullo_epi16(m, whole), _mm_mulhi_epu16(m, frac));
}

/* The offsets d = c - 128 of 8 U and 8 V samples as words, from a chroma
 * row of the given format (yuv_rows.h): two 8-byte loads for planar rows,
 * one 16-byte load split into its even and odd bytes for interleaved ones. */
template <int Format>
inline void chroma_offsets(const uint8_t *u, const uint8_t *v, __m128i &du, __m128i &dv)
{
    const __m128i bias = _mm_set1_epi16(128);
    if (Format == ROWS_PLANAR) {
        const __m128i zero = _mm_setzero_si128();
        du = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)u), zero);
        dv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)v), zero);
    } else {
        __m128i pairs = _mm_loadu_si128((const __m128i *)(Format == ROWS_NV12 ? u : v));
        __m128i first = _mm_and_si128(pairs, _mm_set1_epi16(0x00ff));
        __m128i second = _mm_srli_epi16(pairs, 8);
        du = Format == ROWS_NV12 ? first : second;
        dv = Format == ROWS_NV12 ? second : first;
    }
    du = _mm_sub_epi16(du, bias);
    dv = _mm_sub_epi16(dv, bias);
}

template <int Format>
inline ChromaWords chroma_words(const uint8_t *u, const uint8_t *v, const Coefficients &k)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i du, dv;
    chroma_offsets<Format>(u, v, du, dv);
    __m128i su = _mm_srai_epi16(du, 15), sv = _mm_srai_epi16(dv, 15);
    __m128i mu = _mm_max_epi16(du, _mm_sub_epi16(zero, du));
    __m128i mv = _mm_max_epi16(dv, _mm_sub_epi16(zero, dv));

    __m128i r = with_sign_of(chroma_magnitude(mv, k.red_whole, k.red_frac), sv);
    __m128i g = _mm_add_epi16(with_sign_of(chroma_magnitude(mu, k.green_u_whole, k.green_u_frac), su),
                              with_sign_of(chroma_magnitude(mv, k.green_v_whole, k.green_v_frac), sv));
    __m128i b = with_sign_of(chroma_magnitude(mu, k.blue_whole, k.blue_frac), su);
    return {_mm_unpacklo_epi16(r, r), _mm_unpackhi_epi16(r, r), _mm_unpacklo_epi16(g, g),
            _mm_unpackhi_epi16(g, g), _mm_unpacklo_epi16(b, b), _mm_unpackhi_epi16(b, b)};
}

/* Luma terms of 8 samples given as words. */
inline __m128i luma_words(__m128i y, const Coefficients &k)
{
    __m128i offset = _mm_sub_epi16(_mm_slli_epi16(y, LUMA_SHIFT), k.luma_offset);
    __m128i floor_term = _mm_mulhi_epi16(offset, k.luma_mul);
    return _mm_add_epi16(floor_term, _mm_srli_epi16(offset, 15));
}

/* Clamped R, G and B bytes of 16 pixels of one row. */
struct RgbBytes {
    __m128i r, g, b;
};

inline RgbBytes rgb_bytes(const uint8_t *y_row, const ChromaWords &c, const Coefficients &k)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i y = _mm_loadu_si128((const __m128i *)y_row);
    __m128i ly_lo = luma_words(_mm_unpacklo_epi8(y, zero), k);
    __m128i ly_hi = luma_words(_mm_unpackhi_epi8(y, zero), k);
    RgbBytes out;
    out.r = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(ly_lo, c.r_lo), 4),
                             _mm_srai_epi16(_mm_add_epi16(ly_hi, c.r_hi), 4));
    out.g = _mm_packus_epi16(_mm_srai_epi16(_mm_sub_epi16(ly_lo, c.g_lo), 4),
                             _mm_srai_epi16(_mm_sub_epi16(ly_hi, c.g_hi), 4));
    out.b = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(ly_lo, c.b_lo), 4),
                             _mm_srai_epi16(_mm_add_epi16(ly_hi, c.b_hi), 4));
    return out;
}

/* 16 pixels as native 0xFFRRGGBB words: bytes B, G, R, 0xFF. */
inline void store_srgb(uint8_t *dst, const RgbBytes &p)
{
    const __m128i alpha = _mm_set1_epi8((char)0xff);
    __m128i bg_lo = _mm_unpacklo_epi8(p.b, p.g), bg_hi = _mm_unpackhi_epi8(p.b, p.g);
    __m128i ra_lo = _mm_unpacklo_epi8(p.r, alpha), ra_hi = _mm_unpackhi_epi8(p.r, alpha);
    _mm_storeu_si128((__m128i *)dst, _mm_unpacklo_epi16(bg_lo, ra_lo));
    _mm_storeu_si128((__m128i *)(dst + 16), _mm_unpackhi_epi16(bg_lo, ra_lo));
    _mm_storeu_si128((__m128i *)(dst + 32), _mm_unpacklo_epi16(bg_hi, ra_hi));
    _mm_storeu_si128((__m128i *)(dst + 48), _mm_unpackhi_epi16(bg_hi, ra_hi));
}

/* Four pixels given as dwords 0x00BBGGRR become 12 bytes R, G, B, ... in
 * bytes 0..11 (the rest zero). */
inline __m128i squeeze_rgb0(__m128i px)
{
    const __m128i low3 = _mm_set_epi32(0, 0x00ffffff, 0, 0x00ffffff);
    const __m128i next3 = _mm_set_epi32(0xffff, (int)0xff000000, 0xffff, (int)0xff000000);
    __m128i six = _mm_or_si128(_mm_and_si128(px, low3),
                               _mm_and_si128(_mm_srli_epi64(px, 8), next3));
    const __m128i first6 = _mm_set_epi32(0, 0, 0xffff, -1);
    return _mm_or_si128(_mm_and_si128(six, first6),
                        _mm_srli_si128(_mm_andnot_si128(first6, six), 2));
}

/* 16 pixels as 48 bytes R, G, B. */
inline void store_rgb(uint8_t *dst, const RgbBytes &p)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i rg_lo = _mm_unpacklo_epi8(p.r, p.g), rg_hi = _mm_unpackhi_epi8(p.r, p.g);
    __m128i b0_lo = _mm_unpacklo_epi8(p.b, zero), b0_hi = _mm_unpackhi_epi8(p.b, zero);
    __m128i q0 = squeeze_rgb0(_mm_unpacklo_epi16(rg_lo, b0_lo));
    __m128i q1 = squeeze_rgb0(_mm_unpackhi_epi16(rg_lo, b0_lo));
    __m128i q2 = squeeze_rgb0(_mm_unpacklo_epi16(rg_hi, b0_hi));
    __m128i q3 = squeeze_rgb0(_mm_unpackhi_epi16(rg_hi, b0_hi));
    _mm_storeu_si128((__m128i *)dst, _mm_or_si128(q0, _mm_slli_si128(q1, 12)));
    _mm_storeu_si128((__m128i *)(dst + 16), _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)));
    _mm_storeu_si128((__m128i *)(dst + 32), _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)));
}

template <int Format>
void rows_to_int_srgb_sse2(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    const Coefficients k(colours->arith);
    convert_in_blocks<16>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_c.rows[Format][ROWS_TO_INT_SRGB], [&](int x) TESSEL_ALWAYS_INLINE {
        const int c_at = chroma_index<Format>(x);
        ChromaWords c = chroma_words<Format>(u + c_at, v + c_at, k);
        store_srgb(dst0 + 4 * x, rgb_bytes(y0 + x, c, k));
        store_srgb(dst1 + 4 * x, rgb_bytes(y1 + x, c, k));
    });
}

template <int Format>
void rows_to_byte_rgb_sse2(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    const Coefficients k(colours->arith);
    convert_in_blocks<16>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_c.rows[Format][ROWS_TO_BYTE_RGB], [&](int x) TESSEL_ALWAYS_INLINE {
        const int c_at = chroma_index<Format>(x);
        ChromaWords c = chroma_words<Format>(u + c_at, v + c_at, k);
        store_rgb(dst0 + 3 * x, rgb_bytes(y0 + x, c, k));
        store_rgb(dst1 + 3 * x, rgb_bytes(y1 + x, c, k));
    });
}

}  // namespace

const YuvRowKernels yuv_rows_sse2 = {
    "sse2",
    {{rows_to_int_srgb_sse2<ROWS_PLANAR>, rows_to_byte_rgb_sse2<ROWS_PLANAR>},
     {rows_to_int_srgb_sse2<ROWS_NV12>, rows_to_byte_rgb_sse2<ROWS_NV12>},
     {rows_to_int_srgb_sse2<ROWS_NV21>, rows_to_byte_rgb_sse2<ROWS_NV21>}},
    {}};

#endif
