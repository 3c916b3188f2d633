/*
 * Wraps malloc and free so that live_host_blocks rises for each non-null block handed out and
 * falls for each non-null block returned.
 */
#include "counting_host_allocator.h"

#include <cstddef>
#include <cstdlib>

std::atomic<long> live_host_blocks{0};

extern "C" void *Orvmalloc(void *, size_t size)
{
    void *block = std::malloc(size);
    if (block)
        live_host_blocks++;
    return block;
}

extern "C" void Orvfree(void *block)
{
    if (block)
        live_host_blocks--;
    std::free(block);
}
