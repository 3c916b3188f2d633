/* Which row kernels convert_image uses: chosen once at table
 * initialisation from what the CPU can run. */
#include "yuv_rows.h"

#include <string.h>

/* Written at initialisation (or by a test before it converts); read by
 * every conversion afterwards. */
static const YuvRowKernels *active_kernels = &yuv_rows_c;

int yuv_kernels_for_cpu(const YuvRowKernels **sets, int max)
{
    const YuvRowKernels *found[5];
    int n = 0;
    found[n++] = &yuv_rows_c;
#if defined(__x86_64__)
    __builtin_cpu_init();
    found[n++] = &yuv_rows_sse2; /* part of the x86-64 baseline */
    if (__builtin_cpu_supports("avx2"))
        found[n++] = &yuv_rows_avx2;
    /* The AVX-512 kernels hand narrow rows to the AVX2 ones. */
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw"))
        found[n++] = &yuv_rows_avx512;
#endif
#if defined(TESSEL_HAVE_NEON_ROWS)
    /* Only when the running CPU has NEON: the armhf baseline lacks it. */
    if (yuv_cpu_has_neon())
        found[n++] = &yuv_rows_neon;
#endif
    int count = n < max ? n : max;
    for (int i = 0; i < count; i++)
        sets[i] = found[i];
    return count;
}

const YuvRowKernels *yuv_kernels_active(void)
{
    return active_kernels;
}

int yuv_kernels_select(const char *name)
{
    const YuvRowKernels *sets[8];
    int n = yuv_kernels_for_cpu(sets, 8);
    for (int i = 0; i < n; i++) {
        if (strcmp(sets[i]->name, name) == 0) {
            active_kernels = sets[i];
            return 1;
        }
    }
    return 0;
}

void yuv_kernels_select_best(void)
{
    const YuvRowKernels *sets[8];
    int n = yuv_kernels_for_cpu(sets, 8);
    active_kernels = sets[n - 1];
}
