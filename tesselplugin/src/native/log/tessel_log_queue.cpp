/*
 * Keeps lines in a singly linked FIFO from head to tail, with pending counting its length, all
 * under queue_lock. Writers test queue_on_hint without the lock, then push re-checks queue_on
 * under it, appends and wakes one taker. The consumer takes the oldest line, waiting on
 * queue_changed, and may give it back to the head. Enabling or disabling flips both flags together
 * and wakes every taker.
 */
#include "tessel_log_queue.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

/* Guards every field below; a leaf lock: nothing is called while it is
 * held but malloc-free list operations. Any thread. */
std::mutex queue_lock;
std::condition_variable queue_changed;
bool queue_on = false;
// Both head and tail are null exactly when the queue is empty.
tessel_log_line *head = nullptr;
tessel_log_line *tail = nullptr;
size_t pending = 0;

/* Mirror of queue_on for the writers' fast path; written under queue_lock. */
int queue_on_hint = 0;

}

extern "C" {

void tessel_log_queue_enable(int on)
{
    {
        std::lock_guard<std::mutex> hold(queue_lock);
        queue_on = on != 0;
        __atomic_store_n(&queue_on_hint, on != 0, __ATOMIC_RELAXED);
    }
    queue_changed.notify_all();
}

int tessel_log_queue_enabled(void)
{
    return __atomic_load_n(&queue_on_hint, __ATOMIC_RELAXED);
}

int tessel_log_queue_push(int level, const char *text, size_t length)
{
    /* Allocated before the lock, so the lock never waits on malloc. */
    tessel_log_line *line = (tessel_log_line *)malloc(sizeof(tessel_log_line) + length);
    if (line == nullptr)
        return 0;
    line->next = nullptr;
    line->level = level;
    line->length = length;
    memcpy(line->text, text, length);
    {
        std::lock_guard<std::mutex> hold(queue_lock);
        if (queue_on) {
            if (tail != nullptr)
                tail->next = line;
            else
                head = line;
            tail = line;
            pending++;
            // Ownership has passed to the queue, so the free below is skipped.
            line = nullptr;
        }
    }
    if (line != nullptr) {
        free(line); /* turned off meanwhile */
        return 0;
    }
    queue_changed.notify_one();
    return 1;
}

tessel_log_line *tessel_log_queue_take(int timeout_ms)
{
    std::unique_lock<std::mutex> hold(queue_lock);
    // Off or a zero timeout returns at once; the predicate ignores spurious wakeups and ends the
    // wait when the queue turns off.
    if (head == nullptr && queue_on && timeout_ms > 0)
        queue_changed.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                               [] { return head != nullptr || !queue_on; });
    tessel_log_line *line = head;
    if (line != nullptr) {
        head = line->next;
        // Without this the next push would link onto the line just handed out.
        if (head == nullptr)
            tail = nullptr;
        line->next = nullptr;
        pending--;
    }
    return line;
}

void tessel_log_queue_give_back(tessel_log_line *line)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    // Give-back ignores queue_on, so a returned line stays queued even after the queue turns off.
    line->next = head;
    head = line;
    if (tail == nullptr)
        tail = line;
    pending++;
}

void tessel_log_line_free(tessel_log_line *line)
{
    free(line);
}

size_t tessel_log_queue_pending(void)
{
    std::lock_guard<std::mutex> hold(queue_lock);
    return pending;
}

}
