/* Functions the host virtual machine provides to native libraries.
 *
 * libtesselplatform.so carries default implementations. A host process that
 * defines the same names (and exports them from its executable, e.g. linked
 * with -rdynamic) wins: the dynamic linker resolves these names in the
 * executable before it looks at the shared libraries. */
#ifndef TESSEL_HOST_VM_H
#define TESSEL_HOST_VM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates size bytes. pool is the VM's allocation context; callers in this
 * library always pass NULL. Returns NULL on failure. */
void *Orvmalloc(void *pool, size_t size);

/* Releases a block from Orvmalloc; NULL is ignored. */
void Orvfree(void *block);

/* An identifier of the calling thread, for log lines. */
unsigned long POSIXthreadGetSelf(void);

#ifdef __cplusplus
}
#endif

#endif
