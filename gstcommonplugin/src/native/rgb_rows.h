/* Rows of RGB pixels (the three channels in any order, 3 or 4 bytes a
 * pixel) and of grey samples, copied into the output layouts: no colour
 * arithmetic. Private to the converter unit. */
#ifndef TESSEL_RGB_ROWS_H
#define TESSEL_RGB_ROWS_H

#include <stdint.h>

#include "yuv_rows.h" /* YuvRowOutput */

/* Copies width pixels whose red, green and blue bytes start at r, g and b
 * (a grey row: all three the same pointer) into dst, each channel's next
 * pixel one pixel step further on. */
typedef void (*RgbRowFunc)(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *dst,
                           int width);

/* The pixel steps: the first index of rgb_row_kernels. */
enum RgbRowFormat {
    RGB_ROWS_32 = 0, /* 4 bytes a pixel: BGRx, RGBx, xRGB, xBGR and their alpha forms */
    RGB_ROWS_24,     /* 3 bytes a pixel: RGB, BGR */
    RGB_ROWS_GRAY,   /* 1 byte a pixel: GRAY8, shown as R = G = B */
    RGB_ROW_FORMAT_COUNT
};

extern const RgbRowFunc rgb_row_kernels[RGB_ROW_FORMAT_COUNT][ROW_OUTPUT_COUNT];

#endif
