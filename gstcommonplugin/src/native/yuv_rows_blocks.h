/* Block walk shared by the vector row kernels. Private to the converter
 * unit; header-only so that each kernel file compiles it for its own
 * instruction set. */
#ifndef TESSEL_YUV_ROWS_BLOCKS_H
#define TESSEL_YUV_ROWS_BLOCKS_H

#include "yuv_rows.h"

/* For the step lambdas: left to itself the compiler may call a large step
 * as a function per block, reloading every constant each time. */
#define TESSEL_ALWAYS_INLINE __attribute__((always_inline))

/* Converts a row pair in blocks of Block pixels with step(x, chroma_index)
 * for each block start x. When width is not a multiple of Block the last
 * block overlaps the one before it and rewrites the same values; rows
 * narrower than one block go to the narrow kernel. */
template <int Block, typename Step>
static inline void convert_in_blocks(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                                     const uint8_t *v, uint8_t *dst0, uint8_t *dst1, int width,
                                     YuvRowPairFunc narrow, Step step)
{
    if (width < Block) {
        narrow(y0, y1, u, v, dst0, dst1, width);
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
