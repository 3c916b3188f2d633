#include "tessel_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_vm.h"
#include "tessel_log_queue.h"

/* ThreadSanitizer does not see flockfile as a lock: in its build the stream
 * lock is announced to it, so that it sees the ordering the lock gives. */
#if defined(TESSEL_TSAN)
#include <sanitizer/tsan_interface.h>
#define LOG_TSAN_ACQUIRE(stream) __tsan_acquire(stream)
#define LOG_TSAN_RELEASE(stream) __tsan_release(stream)
#else
#define LOG_TSAN_ACQUIRE(stream) ((void)(stream))
#define LOG_TSAN_RELEASE(stream) ((void)(stream))
#endif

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

/* A line under construction: on the stack when it fits, else on the heap.
 * An append that cannot grow the buffer cuts the line short rather than
 * losing it. */
struct LineBuffer {
    char small[1024];
    char *data = small;
    size_t length = 0;
    size_t capacity = sizeof small;

    ~LineBuffer()
    {
        if (data != small)
            free(data);
    }

    bool reserve(size_t more)
    {
        if (length + more <= capacity)
            return true;
        size_t wanted = capacity * 2 > length + more ? capacity * 2 : length + more;
        char *grown = (char *)malloc(wanted);
        if (grown == NULL)
            return false;
        memcpy(grown, data, length);
        if (data != small)
            free(data);
        data = grown;
        capacity = wanted;
        return true;
    }

    void put(char c)
    {
        if (reserve(1))
            data[length++] = c;
    }

    void puts(const char *text)
    {
        size_t n = strlen(text);
        if (reserve(n)) {
            memcpy(data + length, text, n);
            length += n;
        }
    }
};

/* Appends message[0, length) with every control character escaped, so that
 * text from outside (a URI, a GStreamer error, a tag) can neither end the
 * line early nor start a forged one: line feed, carriage return and tab as
 * \n, \r, \t; the backslash doubled, so that an escape cannot be forged
 * either; other C0 bytes, DEL and the two-byte UTF-8 forms of the C1 controls
 * (U+0080 to U+009F) as \xHH per byte. */
static void append_escaped(LineBuffer &line, const unsigned char *message, size_t length)
{
    char hex[16];
    for (size_t i = 0; i < length; i++) {
        unsigned char c = message[i];
        bool c1 = c == 0xc2 && i + 1 < length && message[i + 1] >= 0x80 && message[i + 1] <= 0x9f;
        if (c >= 0x20 && c != 0x7f && c != '\\' && !c1) {
            line.put((char)c);
        } else if (c == '\n') {
            line.puts("\\n");
        } else if (c == '\r') {
            line.puts("\\r");
        } else if (c == '\t') {
            line.puts("\\t");
        } else if (c == '\\') {
            line.puts("\\\\");
        } else if (c1) {
            snprintf(hex, sizeof hex, "\\x%02x\\x%02x", c, message[i + 1]);
            line.puts(hex);
            i++;
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            line.puts(hex);
        }
    }
}

/* One call writes exactly one line: the message is formatted first, its
 * final line feed (which every format ends in) is written as the end of the
 * line, and everything before it is escaped. A format without a final line
 * feed still ends its line. The line goes to the Java queue when that is on
 * (tessel_log_queue.h), else to standard output. */
void tessel_log_write(int level, const char *fmt, ...)
{
    char small[512];
    char *message = small;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        n = 0;
        small[0] = '\0';
    } else if ((size_t)n >= sizeof small) {
        char *large = (char *)malloc((size_t)n + 1);
        if (large != NULL) {
            va_start(ap, fmt);
            vsnprintf(large, (size_t)n + 1, fmt, ap);
            va_end(ap);
            message = large;
        } else {
            n = (int)sizeof small - 1; /* written cut short rather than not at all */
        }
    }
    size_t length = (size_t)n;
    if (length > 0 && message[length - 1] == '\n')
        length--;

    LineBuffer line;
    char tid[40];
    snprintf(tid, sizeof tid, "[tid=0x%08lx] ", POSIXthreadGetSelf());
    line.puts("ZUDADERER");
    line.puts(tag_for(level));
    line.puts(tid);
    append_escaped(line, (const unsigned char *)message, length);
    if (message != small)
        free(message);

    if (tessel_log_queue_enabled() && tessel_log_queue_push(level, line.data, line.length))
        return;
    /* One write under the stream lock keeps one message on one line even
     * when several threads log at the same moment. */
    flockfile(stdout);
    LOG_TSAN_ACQUIRE(stdout);
    fwrite_unlocked(line.data, 1, line.length, stdout);
    putc_unlocked('\n', stdout);
    fflush_unlocked(stdout);
    LOG_TSAN_RELEASE(stdout);
    funlockfile(stdout);
}

}
