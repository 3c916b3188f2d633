#include "tessel_log.h"

#include <cstdarg>
#include <cstdio>

#include "host_vm.h"

extern "C" {

TESSEL_EXPORT int current_msg_level = 3;

/* The 11-character tag of each level, indexed by threshold (3 is unused). */
static const char *tag_for(int level)
{
    switch (level) {
    case MSG_CRITICAL: return "(CRITICAL) ";
    case MSG_ERROR:    return "(ERROR)    ";
    case MSG_WARNING:  return "(WARNING)  ";
    case MSG_DEBUG1:   return "(DEBUG1)   ";
    case MSG_DEBUG2:   return "(DEBUG2)   ";
    case MSG_DEBUG3:   return "(DEBUG3)   ";
    default:           return "(TRACE1)   ";
    }
}

void tessel_log_write(int level, const char *fmt, ...)
{
    /* Holding the stream lock across the pieces keeps one message on one
     * line even when several threads log at the same moment. */
    flockfile(stdout);
    fputs_unlocked("ZUDADERER", stdout);
    fputs_unlocked(tag_for(level), stdout);
    fprintf(stdout, "[tid=0x%08lx] ", POSIXthreadGetSelf());
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
    fflush(stdout);
    funlockfile(stdout);
}

}
