/* Block walk shared by the vector row kernels. Private to the converter
 * unit; header-only so that each kernel file compiles it for its own
 * instruction set. */
#ifndef TESSEL_YUV_ROWS_BLOCKS_H
#define TESSEL_YUV_ROWS_BLOCKS_H

#include "yuv_rows.h"
#include "yuv_rows_arith.h"

/* For the step lambdas: left to itself the compiler may call a large step
 * as a function per block, reloading every constant each time. */
#define TESSEL_ALWAYS_INLINE __attribute__((always_inline))

/* A colour set's coefficients broadcast into vectors of 16-bit lanes, once
 * per row pair. Broadcast is a function object whose call with a value
 * returns a vector filled with it. */
template <typename Broadcast>
struct VectorCoefficients {
    using Vec = decltype(Broadcast()(0));
    Vec luma_offset, luma_mul, red_whole, red_frac, green_u_whole, green_u_frac, green_v_whole,
        green_v_frac, blue_whole, blue_frac;
    explicit VectorCoefficients(const YuvArithCoefficients &k)
        : luma_offset(Broadcast()(k.luma_offset << LUMA_SHIFT)), luma_mul(Broadcast()(k.luma_mul)),
          red_whole(Broadcast()(k.red_v_int)), red_frac(Broadcast()(k.red_v_frac)),
          green_u_whole(Broadcast()(k.green_u_int)), green_u_frac(Broadcast()(k.green_u_frac)),
          green_v_whole(Broadcast()(k.green_v_int)), green_v_frac(Broadcast()(k.green_v_frac)),
          blue_whole(Broadcast()(k.blue_u_int)), blue_frac(Broadcast()(k.blue_u_frac))
    {
    }
};

/* The chroma bytes of the block at pixel x (even) start this far into a
 * chroma row of the format Format. */
template <int Format>
constexpr int chroma_index(int x)
{
    return x / 2 * yuv_row_chroma_step(Format);
}

/* Converts a row pair in blocks of Block pixels with step(x, chroma_index)
 * for each block start x. When width is not a multiple of Block the last
 * block overlaps the one before it and rewrites the same values; rows
 * narrower than one block go to the narrow kernel. */
template <int Block, typename Step>
static inline void convert_in_blocks(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                                     const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                                     const YuvColourSet *colours, YuvRowPairFunc narrow, Step step)
{
    if (width < Block) {
        narrow(y0, y1, u, v, dst0, dst1, width, colours);
        return;
    }
    for (int x = 0;; x += Block) {
        if (x > width - Block)
            x = width - Block;
        step(x);
        if (x == width - Block)
            break;
    }
}

#endif
