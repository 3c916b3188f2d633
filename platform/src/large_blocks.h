/* Blocks for whole pictures (pixel stores, framebuffers), taken straight
 * from the kernel's pages instead of the C heap.
 *
 * A player holds a few picture-sized blocks (about 8 MB each at 1080p) and
 * gives them back when its size changes or it closes. From the C heap, such
 * blocks raise glibc's dynamic mmap and trim thresholds after the first one
 * is freed; later ones then land inside the per-thread heaps, which keep the
 * pages after the free, so a process that has closed its players stayed
 * hundreds of megabytes larger than before it opened them. Mapped blocks
 * return their pages on free. Small blocks still come from the C heap.
 *
 * Any thread; no state is shared between calls. */
#ifndef TESSEL_PLATFORM_LARGE_BLOCKS_H
#define TESSEL_PLATFORM_LARGE_BLOCKS_H

#include <stddef.h>

/* size bytes, 64-byte aligned, from pages when size is picture-sized and
 * from the C heap otherwise; zeroed when zero is true. NULL on failure. */
void *large_block_alloc(size_t size, bool zero);

/* Releases a block from large_block_alloc; NULL is ignored. */
void large_block_free(void *block);

#endif
