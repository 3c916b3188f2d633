/* A host allocator for test programs that count the pixel stores alive.
 * A program that compiles counting_host_allocator.cpp into itself (and
 * exports its symbols, ENABLE_EXPORTS) defines Orvmalloc and Orvfree, which
 * the library then uses instead of the platform layer's. Any thread. */
#ifndef TESSEL_COUNTING_HOST_ALLOCATOR_H
#define TESSEL_COUNTING_HOST_ALLOCATOR_H

#include <atomic>

/* Blocks handed out by Orvmalloc and not yet given back to Orvfree. */
extern std::atomic<long> live_host_blocks;

#endif
