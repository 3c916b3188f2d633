/* Where the log's lines go: standard output (the default), or a queue that
 * one consumer empties (the JNI unit of NativeLog, whose Java thread hands
 * the lines to a System.Logger or a call-back).
 *
 * A line written while the queue is on is appended whole, under a leaf lock
 * held only for the append, so that no writer ever waits for the consumer
 * or calls anything: a line written on a streaming thread, under an engine
 * lock, or by the consumer itself (a logger calling the library) cannot
 * deadlock or recurse. The queue has no bound, so no line is lost; a line
 * whose record cannot be allocated goes to standard output instead. Lines
 * leave the queue in the order they entered it. */
#ifndef TESSEL_LOG_QUEUE_H
#define TESSEL_LOG_QUEUE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One queued line: the level and the whole line as standard output would
 * have it, without the final line feed. Owned by the queue until taken,
 * then by the taker. */
struct tessel_log_line {
    struct tessel_log_line *next;
    int level;
    size_t length;
    char text[];
};

/* Turns the queue on or off. Off: later lines go to standard output again;
 * lines already queued stay there for the consumer. Wakes a waiting taker. */
void tessel_log_queue_enable(int on);

/* Whether lines go to the queue (a relaxed read; the append checks again). */
int tessel_log_queue_enabled(void);

/* Appends a line if the queue is on. Returns 0 when it is off or the record
 * cannot be allocated: the caller then writes the line itself. */
int tessel_log_queue_push(int level, const char *text, size_t length);

/* The oldest line, waiting up to timeout_ms for one. NULL after the wait,
 * or at once when the queue is off and empty. */
struct tessel_log_line *tessel_log_queue_take(int timeout_ms);

/* Puts a taken line back at the head (the consumer could not deliver it). */
void tessel_log_queue_give_back(struct tessel_log_line *line);

void tessel_log_line_free(struct tessel_log_line *line);

/* How many lines wait in the queue. */
size_t tessel_log_queue_pending(void);

#ifdef __cplusplus
}
#endif

#endif
