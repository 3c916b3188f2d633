/* AVX-512BW row kernels: 64 pixels of a row pair per step, the same exact
 * 16-bit arithmetic as the SSE2 and AVX2 kernels (yuv_rows_arith.h), with
 * the colour set's coefficients. Built
 * with -mavx512bw for this file only; used only when the CPU has it. Rows
 * narrower than 64 pixels go to the AVX2 kernels. */
#if defined(__x86_64__)

#include <immintrin.h>

#include "yuv_rows.h"
#include "yuv_rows_arith.h"
#include "yuv_rows_blocks.h"

namespace {

/* Lane layout, as in the AVX2 kernels but with four 128-bit lanes: a
 * 64-pixel block is handled as two 16-bit vectors, lo with lane pixels
 * 0..7 and hi with lane pixels 8..15 of each lane. In-lane unpacks give this
 * layout, and the saturating pack of (lo, hi) gives each lane's bytes in
 * order again.
 *
 * Which pixels a lane holds is chosen per output layout. For bytes R, G, B
 * lane k holds pixels 16k .. 16k + 15 (natural order loads), and each lane's
 * 48 output bytes are stored on their own. For 32-bit pixels the loads are
 * transposed in 4-pixel groups (one dword permute of the luma and of each
 * chroma vector): lane k holds pixel groups k, 4 + k, 8 + k and 12 + k, so
 * that after the in-lane interleaving each of the four output vectors holds
 * 16 consecutive pixels and is stored whole. */
enum LaneOrder { NATURAL_LANES, TRANSPOSED_LANES };

/* Dword i of the result comes from dword 4 * (i % 4) + i / 4. */
inline __m512i transpose_groups(__m512i v)
{
    const __m512i order = _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
    /* The all-lanes masked form: the plain one trips a false
     * uninitialised-value warning in GCC 12's header. */
    return _mm512_mask_permutexvar_epi32(v, (__mmask16)0xffff, order, v);
}

/* A colour set's coefficients, broadcast once per row pair. */
struct Broadcast {
    __m512i operator()(int value) const { return _mm512_set1_epi16((short)value); }
};
using Coefficients = VectorCoefficients<Broadcast>;

/* The chroma contributions of 32 chroma samples (64 pixels), each
 * duplicated for the two pixels it covers, in the lo/hi layout. */
struct ChromaWords {
    __m512i r_lo, r_hi, g_lo, g_hi, b_lo, b_hi;
};

inline __m512i chroma_magnitude(__m512i m, __m512i whole, __m512i frac)
{
    return _mm512_add_epi16(_mm512_mullo_epi16(m, whole), _mm512_mulhi_epu16(m, frac));
}

/* The offsets d = c - 128 of 32 U and 32 V samples as words, in the lane
 * order of the pixels they cover (a dword holds the two samples of one
 * 4-pixel group), from a chroma row of the given format (yuv_rows.h): two
 * 32-byte loads widened for planar rows, one 64-byte load split into its
 * even and odd bytes for interleaved ones. */
template <LaneOrder order, int Format>
inline void chroma_offsets(const uint8_t *u, const uint8_t *v, __m512i &du, __m512i &dv)
{
    if (Format == ROWS_PLANAR) {
        du = _mm512_cvtepu8_epi16(_mm256_loadu_si256((const __m256i *)u));
        dv = _mm512_cvtepu8_epi16(_mm256_loadu_si256((const __m256i *)v));
    } else {
        __m512i pairs = _mm512_loadu_si512((const void *)(Format == ROWS_NV12 ? u : v));
        __m512i first = _mm512_and_si512(pairs, _mm512_set1_epi16(0x00ff));
        __m512i second = _mm512_srli_epi16(pairs, 8);
        du = Format == ROWS_NV12 ? first : second;
        dv = Format == ROWS_NV12 ? second : first;
    }
    if (order == TRANSPOSED_LANES) {
        du = transpose_groups(du);
        dv = transpose_groups(dv);
    }
    const __m512i bias = _mm512_set1_epi16(128);
    du = _mm512_sub_epi16(du, bias);
    dv = _mm512_sub_epi16(dv, bias);
}

/* magnitude with the sign of the offset whose negative lanes are set in
 * negative (AVX-512 has no word sign instruction). */
inline __m512i with_sign(__m512i magnitude, __mmask32 negative)
{
    return _mm512_mask_sub_epi16(magnitude, negative, _mm512_setzero_si512(), magnitude);
}

template <LaneOrder order, int Format>
inline ChromaWords chroma_words(const uint8_t *u, const uint8_t *v, const Coefficients &k)
{
    __m512i du, dv;
    chroma_offsets<order, Format>(u, v, du, dv);
    __mmask32 nu = _mm512_movepi16_mask(du), nv = _mm512_movepi16_mask(dv);
    __m512i mu = _mm512_abs_epi16(du), mv = _mm512_abs_epi16(dv);
    __m512i r = with_sign(chroma_magnitude(mv, k.red_whole, k.red_frac), nv);
    __m512i g = _mm512_add_epi16(with_sign(chroma_magnitude(mu, k.green_u_whole, k.green_u_frac), nu),
                                 with_sign(chroma_magnitude(mv, k.green_v_whole, k.green_v_frac), nv));
    __m512i b = with_sign(chroma_magnitude(mu, k.blue_whole, k.blue_frac), nu);
    /* A lane's words 0..3 cover its pixels 0..7, words 4..7 the rest. */
    return {_mm512_unpacklo_epi16(r, r), _mm512_unpackhi_epi16(r, r),
            _mm512_unpacklo_epi16(g, g), _mm512_unpackhi_epi16(g, g),
            _mm512_unpacklo_epi16(b, b), _mm512_unpackhi_epi16(b, b)};
}

/* Luma terms of 32 samples given as words. */
inline __m512i luma_words(__m512i y, const Coefficients &k)
{
    __m512i offset = _mm512_sub_epi16(_mm512_slli_epi16(y, LUMA_SHIFT), k.luma_offset);
    __m512i floor_term = _mm512_mulhi_epi16(offset, k.luma_mul);
    return _mm512_add_epi16(floor_term, _mm512_srli_epi16(offset, 15));
}

/* Clamped R, G, B bytes of 64 pixels of one row, in the lane order. */
struct RgbBytes {
    __m512i r, g, b;
};

inline __m512i clamp_pack(__m512i lo, __m512i hi)
{
    return _mm512_packus_epi16(_mm512_srai_epi16(lo, 4), _mm512_srai_epi16(hi, 4));
}

template <LaneOrder order>
inline RgbBytes rgb_bytes(const uint8_t *y_row, const ChromaWords &c, const Coefficients &k)
{
    const __m512i zero = _mm512_setzero_si512();
    __m512i y = _mm512_loadu_si512((const void *)y_row);
    if (order == TRANSPOSED_LANES)
        y = transpose_groups(y);
    __m512i ly_lo = luma_words(_mm512_unpacklo_epi8(y, zero), k);
    __m512i ly_hi = luma_words(_mm512_unpackhi_epi8(y, zero), k);
    return {clamp_pack(_mm512_add_epi16(ly_lo, c.r_lo), _mm512_add_epi16(ly_hi, c.r_hi)),
            clamp_pack(_mm512_sub_epi16(ly_lo, c.g_lo), _mm512_sub_epi16(ly_hi, c.g_hi)),
            clamp_pack(_mm512_add_epi16(ly_lo, c.b_lo), _mm512_add_epi16(ly_hi, c.b_hi))};
}

/* 64 pixels in transposed lane order as native 0xFFRRGGBB words: bytes B,
 * G, R, 0xFF. The interleaving below puts lane pixels 4j .. 4j + 3 of every
 * lane into vector j, which are pixels 16j .. 16j + 15 in this order. */
inline void store_srgb(uint8_t *dst, const RgbBytes &p)
{
    const __m512i alpha = _mm512_set1_epi8((char)0xff);
    __m512i bg_lo = _mm512_unpacklo_epi8(p.b, p.g), bg_hi = _mm512_unpackhi_epi8(p.b, p.g);
    __m512i ra_lo = _mm512_unpacklo_epi8(p.r, alpha), ra_hi = _mm512_unpackhi_epi8(p.r, alpha);
    _mm512_storeu_si512((void *)dst, _mm512_unpacklo_epi16(bg_lo, ra_lo));
    _mm512_storeu_si512((void *)(dst + 64), _mm512_unpackhi_epi16(bg_lo, ra_lo));
    _mm512_storeu_si512((void *)(dst + 128), _mm512_unpacklo_epi16(bg_hi, ra_hi));
    _mm512_storeu_si512((void *)(dst + 192), _mm512_unpackhi_epi16(bg_hi, ra_hi));
}

/* Byte k of the 48 output bytes of 16 pixels comes from channel k % 3 of
 * pixel k / 3; each mask picks one channel's bytes for 16 output bytes,
 * the same in every lane. */
inline __m512i rgb_mask(int part, int channel)
{
    char m[64];
    for (int i = 0; i < 64; i++) {
        int k = 16 * part + i % 16;
        m[i] = (char)(k % 3 == channel ? k / 3 : -128);
    }
    return _mm512_loadu_si512((const void *)m);
}

struct RgbMasks {
    __m512i m[3][3]; /* [output part][channel] */
    RgbMasks()
    {
        for (int part = 0; part < 3; part++)
            for (int channel = 0; channel < 3; channel++)
                m[part][channel] = rgb_mask(part, channel);
    }
};

/* Qword picks for the three 64-byte output vectors: lane k of part p (the
 * 16 bytes at 48k + 16p) goes to byte 48k + 16p of the 192 output bytes. */
struct RgbLaneMerge {
    __m512i pair[3];  /* from parts 0 and 1 (indices 8..15: part 1) */
    __m512i third[3]; /* from part 2, under the mask */
    RgbLaneMerge()
    {
        static const int64_t pair_idx[3][8] = {{0, 1, 8, 9, 0, 1, 2, 3},
                                               {10, 11, 0, 1, 4, 5, 12, 13},
                                               {0, 1, 6, 7, 14, 15, 0, 1}};
        static const int64_t third_idx[3][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                                {0, 1, 2, 3, 0, 1, 0, 1},
                                                {4, 5, 0, 1, 0, 1, 6, 7}};
        for (int i = 0; i < 3; i++) {
            pair[i] = _mm512_loadu_si512((const void *)pair_idx[i]);
            third[i] = _mm512_loadu_si512((const void *)third_idx[i]);
        }
    }
};
const __mmask8 kThirdLanes[3] = {0x30, 0x0c, 0xc3};

/* 64 pixels in natural lane order as 192 bytes R, G, B. In each lane the
 * masks give the lane's 48 bytes as three parts of 16; two qword permutes
 * per output vector put the parts of all lanes in place. */
inline void store_rgb(uint8_t *dst, const RgbBytes &p)
{
    static const RgbMasks masks;
    static const RgbLaneMerge merge;
    __m512i out[3];
    for (int part = 0; part < 3; part++) {
        out[part] = _mm512_or_si512(
            _mm512_or_si512(_mm512_shuffle_epi8(p.r, masks.m[part][0]),
                            _mm512_shuffle_epi8(p.g, masks.m[part][1])),
            _mm512_shuffle_epi8(p.b, masks.m[part][2]));
    }
    for (int i = 0; i < 3; i++) {
        __m512i two = _mm512_permutex2var_epi64(out[0], merge.pair[i], out[1]);
        __m512i all = _mm512_mask_permutexvar_epi64(two, kThirdLanes[i], merge.third[i], out[2]);
        _mm512_storeu_si512((void *)(dst + 64 * i), all);
    }
}

template <int Format>
void rows_to_int_srgb_avx512(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                             const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                             const YuvColourSet *colours)
{
    const Coefficients k(colours->arith);
    convert_in_blocks<64>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_avx2.rows[Format][ROWS_TO_INT_SRGB], [&](int x) TESSEL_ALWAYS_INLINE {
        const int c_at = chroma_index<Format>(x);
        ChromaWords c = chroma_words<TRANSPOSED_LANES, Format>(u + c_at, v + c_at, k);
        store_srgb(dst0 + 4 * x, rgb_bytes<TRANSPOSED_LANES>(y0 + x, c, k));
        store_srgb(dst1 + 4 * x, rgb_bytes<TRANSPOSED_LANES>(y1 + x, c, k));
    });
}

template <int Format>
void rows_to_byte_rgb_avx512(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                             const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                             const YuvColourSet *colours)
{
    const Coefficients k(colours->arith);
    convert_in_blocks<64>(y0, y1, u, v, dst0, dst1, width, colours, yuv_rows_avx2.rows[Format][ROWS_TO_BYTE_RGB], [&](int x) TESSEL_ALWAYS_INLINE {
        const int c_at = chroma_index<Format>(x);
        ChromaWords c = chroma_words<NATURAL_LANES, Format>(u + c_at, v + c_at, k);
        store_rgb(dst0 + 3 * x, rgb_bytes<NATURAL_LANES>(y0 + x, c, k));
        store_rgb(dst1 + 3 * x, rgb_bytes<NATURAL_LANES>(y1 + x, c, k));
    });
}

}  // namespace

const YuvRowKernels yuv_rows_avx512 = {
    "avx512",
    {{rows_to_int_srgb_avx512<ROWS_PLANAR>, rows_to_byte_rgb_avx512<ROWS_PLANAR>},
     {rows_to_int_srgb_avx512<ROWS_NV12>, rows_to_byte_rgb_avx512<ROWS_NV12>},
     {rows_to_int_srgb_avx512<ROWS_NV21>, rows_to_byte_rgb_avx512<ROWS_NV21>}},
    {}};

#endif
