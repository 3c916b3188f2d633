/* Default host VM functions, for processes whose VM does not provide them
 * (a plain JVM, test programs). */
#include "host_vm.h"
#include "large_blocks.h"

#include <pthread.h>

#define PLATFORM_EXPORT __attribute__((visibility("default")))

extern "C" {

PLATFORM_EXPORT void *Orvmalloc(void * /*pool*/, size_t size)
{
    return large_block_alloc(size, false);
}

PLATFORM_EXPORT void Orvfree(void *block)
{
    large_block_free(block);
}

PLATFORM_EXPORT unsigned long POSIXthreadGetSelf(void)
{
    return static_cast<unsigned long>(pthread_self());
}

}
