/* Whether the CPU the library runs on has NEON (Advanced SIMD). The Debian
 * armhf baseline (ARMv7 with VFPv3-D16) does not promise it, so it is asked
 * of the kernel at run time. Compiled without NEON: this runs before any
 * NEON instruction may. */
#include "yuv_rows.h"

#if defined(TESSEL_HAVE_NEON_ROWS)

#include <asm/hwcap.h>
#include <sys/auxv.h>

int yuv_cpu_has_neon(void)
{
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
}

#endif
