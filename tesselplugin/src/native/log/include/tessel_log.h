/* The library's leveled diagnostic log on standard output.
 *
 * Every line is "ZUDADERER", an 11-character level tag, "[tid=0x%08lx] " and
 * the message (whose format ends in its own line feed), flushed at once.
 * One call writes exactly one line: control characters inside the message
 * (text from outside: URIs, GStreamer messages) are written escaped.
 * A message is written only when current_msg_level is at least the level's
 * threshold. A filtered message costs one load and one compare: the test is
 * in the macro, before any argument is evaluated or formatted and before the
 * thread identifier is fetched. */
#ifndef TESSEL_LOG_H
#define TESSEL_LOG_H

#include "tessel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Process-wide threshold, initially 3; any value is stored unchanged.
 * Below 0 silences everything, 7 or more lets everything through.
 * Read and written from any thread without a lock. */
TESSEL_EXPORT extern int current_msg_level;

/* Level thresholds. No level uses 3. */
enum {
    MSG_CRITICAL = 0,
    MSG_ERROR = 1,
    MSG_WARNING = 2,
    MSG_DEBUG1 = 4,
    MSG_DEBUG2 = 5,
    MSG_DEBUG3 = 6,
    MSG_TRACE1 = 7
};

/* Writes one line unconditionally; callers go through TLOG. Hidden. */
void tessel_log_write(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Current threshold, one relaxed load. */
static inline int tessel_log_level(void)
{
    return __atomic_load_n(&current_msg_level, __ATOMIC_RELAXED);
}

static inline int tessel_log_enabled(int level)
{
    return tessel_log_level() >= level;
}

#define TLOG(level, ...)                                   \
    do {                                                   \
        if (tessel_log_enabled(level))                     \
            tessel_log_write((level), __VA_ARGS__);        \
    } while (0)

#ifdef __cplusplus
}
#endif

#endif
