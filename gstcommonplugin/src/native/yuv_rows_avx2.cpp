/* AVX2 row kernels: 32 pixels of a row pair per step, the same exact 16-bit
 * arithmetic as the SSE2 kernels (yuv_rows_arith.h), with the colour
 * set's coefficients. Built with -mavx2 for
 * this file only; used only when the CPU has AVX2. */
#if defined(__x86_64__)

#include <immintrin.h>

#include "yuv_rows.h"
#include "yuv_rows_arith.h"
#include "yuv_rows_blocks.h"

namespace {

/* Lane layout: a 32-pixel block is handled as two 16-bit vectors, lo with
 * pixels 0..7 | 16..23 and hi with pixels 8..15 | 24..31 (one 128-bit lane
 * each side of the bar). In-lane unpacks of natural-order loads produce
 * exactly this layout, and the saturating pack of (lo, hi) gives bytes in
 * natural pixel order again: no lane crossing until the 32-bit stores. */

/* A colour set's coefficients, broadcast once per row pair. */
struct Broadcast {
    __m256i operator()(int value) const { return _mm256_set1_epi16((short)value); }
};
using Coefficients = VectorCoefficients<Broadcast>;

/* The chroma contributions of 16 chroma samples (32 pixels), each
 * duplicated for the two pixels it covers, in the lo/hi layout. */
struct ChromaWords {
    __m256i r_lo, r_hi, g_lo, g_hi, b_lo, b_hi;
};

inline __m256i chroma_magnitude(__m256i m, __m256i whole, __m256i frac)
{
    return _mm256_add_epi16(_mm256_mullo_epi16(m, whole), _mm256_mulhi_epu16(m, frac));
}

/* The offsets d = c - 128 of 16 U and 16 V samples as words, samples
 * 0..7 | 8..15, from a chroma row of the given format (yuv_rows.h): two
 * 16-byte loads widened for planar rows; for interleaved ones one 32-byte
 * load, whose lanes hold pairs 0..7 | 8..15, split into even and odd bytes. */
template <int Format>
inline void chroma_offsets(const uint8_t *u, const uint8_t *v, __m256i &du, __m256i &dv)
{
    const __m256i bias = _mm256_set1_epi16(128);
    if (Format == ROWS_PLANAR) {
        du = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)u));
        dv = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)v));
    } else {
        __m256i pairs = _mm256_loadu_si256((const __m256i *)(Format == ROWS_NV12 ? u : v));
        __m256i first = _mm256_and_si256(pairs, _mm256_set1_epi16(0x00ff));
        __m256i second = _mm256_srli_epi16(pairs, 8);
        du = Format == ROWS_NV12 ? first : second;
        dv = Format == ROWS_NV12 ? second : first;
    }
    du = _mm256_sub_epi16(du, bias);
    dv = _mm256_sub_epi16(dv, bias);
}

template <int Format>
inline ChromaWords chroma_words(const uint8_t *u, const uint8_t *v, const Coefficients &k)
{
    __m256i du, dv;
    chroma_offsets<Format>(u, v, du, dv);
    __m256i mu = _mm256_abs_epi16(du), mv = _mm256_abs_epi16(dv);
    __m256i r = _mm256_sign_epi16(chroma_magnitude(mv, k.red_whole, k.red_frac), dv);
    __m256i g = _mm256_add_epi16(
        _mm256_sign_epi16(chroma_magnitude(mu, k.green_u_whole, k.green_u_frac), du),
        _mm256_sign_epi16(chroma_magnitude(mv, k.green_v_whole, k.green_v_frac), dv));
    __m256i b = _mm256_sign_epi16(chroma_magnitude(mu, k.blue_whole, k.blue_frac), du);
    /* Samples 0..3 | 8..11 cover pixels 0..7 | 16..23; 4..7 | 12..15 the rest. */
    return {_mm256_unpacklo_epi16(r, r), _mm256_unpackhi_epi16(r, r),
            _mm256_unpacklo_epi16(g, g), _mm256_unpackhi_epi16(g, g),
            _mm256_unpacklo_epi16(b, b), _mm256_unpackhi_epi16(b, b)};
}

/* Luma terms of 16 samples given as words. */
inline __m256i luma_words(__m256i y, const Coefficients &k)
{
    __m256i offset = _mm256_sub_epi16(_mm256_slli_epi16(y, LUMA_SHIFT), k.luma_offset);
    __m256i floor_term = _mm256_mulhi_epi16(offset, k.luma_mul);
    return _mm256_add_epi16(floor_term, _mm256_srli_epi16(offset, 15));
}

/* Clamped R, G, B bytes of 32 pixels of one row, in pixel order. */
struct RgbBytes {
    __m256i r, g, b;
};

inline __m256i clamp_pack(__m256i lo, __m256i hi)
{
    return _mm256_packus_epi16(_mm256_srai_epi16(lo, 4), _mm256_srai_epi16(hi, 4));
}

inline RgbBytes rgb_bytes(const uint8_t *y_row, const ChromaWords &c, const Coefficients &k)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i y = _mm256_loadu_si256((const __m256i *)y_row);
    __m256i ly_lo = luma_words(_mm256_unpacklo_epi8(y, zero), k);
    __m256i ly_hi = luma_words(_mm256_unpackhi_epi8(y, zero), k);
    return {clamp_pack(_mm256_add_epi16(ly_lo, c.r_lo), _mm256_add_epi16(ly_hi, c.r_hi)),
            clamp_pack(_mm256_sub_epi16(ly_lo, c.g_lo), _mm256_sub_epi16(ly_hi, c.g_hi)),
            clamp_pack(_mm256_add_epi16(ly_lo, c.b_lo), _mm256_add_epi16(ly_hi, c.b_hi))};
}

inline void store_lanes(uint8_t *low_dst, uint8_t *high_dst, __m256i v)
{
    _mm_storeu_si128((__m128i *)low_dst, _mm256_castsi256_si128(v));
    _mm_storeu_si128((__m128i *)high_dst, _mm256_extracti128_si256(v, 1));
}

/* 32 pixels as native 0xFFRRGGBB words: bytes B, G, R, 0xFF. */
inline void store_srgb(uint8_t *dst, const RgbBytes &p)
{
    const __m256i alpha = _mm256_set1_epi8((char)0xff);
    __m256i bg_lo = _mm256_unpacklo_epi8(p.b, p.g), bg_hi = _mm256_unpackhi_epi8(p.b, p.g);
    __m256i ra_lo = _mm256_unpacklo_epi8(p.r, alpha), ra_hi = _mm256_unpackhi_epi8(p.r, alpha);
    store_lanes(dst, dst + 64, _mm256_unpacklo_epi16(bg_lo, ra_lo));       /* 0..3 | 16..19 */
    store_lanes(dst + 16, dst + 80, _mm256_unpackhi_epi16(bg_lo, ra_lo));  /* 4..7 | 20..23 */
    store_lanes(dst + 32, dst + 96, _mm256_unpacklo_epi16(bg_hi, ra_hi));  /* 8..11 | 24..27 */
    store_lanes(dst + 48, dst + 112, _mm256_unpackhi_epi16(bg_hi, ra_hi)); /* 12..15 | 28..31 */
}

/* Byte k of the 48 output bytes of 16 pixels comes from channel k % 3 of
 * pixel k / 3; each mask picks one channel's bytes for 16 output bytes. */
inline __m256i rgb_mask(int part, int channel)
{
    alignas(32) char m[32];
    for (int i = 0; i < 16; i++) {
        int k = 16 * part + i;
        m[i] = m[16 + i] = (char)(k % 3 == channel ? k / 3 : -128);
    }
    return _mm256_load_si256((const __m256i *)m);
}

struct RgbMasks {
    __m256i m[3][3]; /* [output part][channel] */
    RgbMasks()
    {
        for (int part = 0; part < 3; part++)
            for (int channel = 0; channel < 3; channel++)
                m[part][channel] = rgb_mask(part, channel);
    }
};

/* 32 pixels as 96 bytes R, G, B. */
inline void store_rgb(uint8_t *dst, const RgbBytes &p)
{
    static const RgbMasks masks;
    const __m256i r = p.r, g = p.g, b = p.b; /* pixels 0..15 | 16..31 */
    __m256i out[3];
    for (int part = 0; part < 3; part++) {
        out[part] = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(r, masks.m[part][0]),
                            _mm256_shuffle_epi8(g, masks.m[part][1])),
            _mm256_shuffle_epi8(b, masks.m[part][2]));
    }
    _mm256_storeu_si256((__m256i *)dst, _mm256_permute2x128_si256(out[0], out[1], 0x20));
    _mm256_storeu_si256((__m256i *)(dst + 32), _mm256_permute2x128_si256(out[2], out[0], 0x30));
    _mm256_storeu_si256((__m256i *)(dst + 64), _mm256_permute2x128_si256(out[1], out[2], 0x31));
}

template <int Format>
void rows_to_int_srgb_avx2(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    const Coefficients k(colours->arith);
    convert_in_blocks<32>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_sse2.rows[Format][ROWS_TO_INT_SRGB], [&](int x) TESSEL_ALWAYS_INLINE {
        const int c_at = chroma_index<Format>(x);
        ChromaWords c = chroma_words<Format>(u + c_at, v + c_at, k);
        store_srgb(dst0 + 4 * x, rgb_bytes(y0 + x, c, k));
        store_srgb(dst1 + 4 * x, rgb_bytes(y1 + x, c, k));
    });
}

template <int Format>
void rows_to_byte_rgb_avx2(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                           const YuvColourSet *colours)
{
    const Coefficients k(colours->arith);
    convert_in_blocks<32>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_sse2.rows[Format][ROWS_TO_BYTE_RGB], [&](int x) TESSEL_ALWAYS_INLINE {
        const int c_at = chroma_index<Format>(x);
        ChromaWords c = chroma_words<Format>(u + c_at, v + c_at, k);
        store_rgb(dst0 + 3 * x, rgb_bytes(y0 + x, c, k));
        store_rgb(dst1 + 3 * x, rgb_bytes(y1 + x, c, k));
    });
}

}  // namespace

const YuvRowKernels yuv_rows_avx2 = {
    "avx2",
    {{rows_to_int_srgb_avx2<ROWS_PLANAR>, rows_to_byte_rgb_avx2<ROWS_PLANAR>},
     {rows_to_int_srgb_avx2<ROWS_NV12>, rows_to_byte_rgb_avx2<ROWS_NV12>},
     {rows_to_int_srgb_avx2<ROWS_NV21>, rows_to_byte_rgb_avx2<ROWS_NV21>}},
    {}};

#endif
