/* The table of live players that the Java handles name.
 *
 * A Java int cannot hold a native address, and a handle from Java is outside
 * input, so Java gets a small number instead: handles count up from 1 and are
 * never reused while the process lives, so a stale handle never reaches a
 * newer player. Every native maps its handle back through the table and holds
 * an in-flight lease on the engine for the length of the call; closing a
 * player unregisters its handle at once (new lookups fail as for handle 0),
 * quits its main loop, waits for the other leases to end and only then
 * closes and releases the engine.
 *
 * Threads: any thread; the table has its own lock, never held while engine or
 * Java code runs. */
#ifndef TESSEL_HANDLE_TABLE_H
#define TESSEL_HANDLE_TABLE_H

#include <jni.h>
#include <stdint.h>

#include "GstPlayer.h"

/* A handle as the log prints it ("handle %p"). */
static inline void *handle_as_pointer(jint handle)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(handle));
}

/* Registers a created engine and returns its new handle (also stored in
 * engine->java_handle), or 0 when no handle is left. */
jint handle_table_add(GstPlayerEngine *engine);

/* Looks a handle up and takes a lease on its engine; NULL for 0, an unknown
 * handle or a player being closed. Every non-NULL result is given back with
 * handle_table_return. */
GstPlayerEngine *handle_table_borrow(jint handle);
void handle_table_return(jint handle);

/* Scoped lease: engine() is NULL when the handle names no live player. */
class EngineLease {
public:
    explicit EngineLease(jint handle) : handle_(handle), engine_(handle_table_borrow(handle)) {}
    ~EngineLease()
    {
        if (engine_ != nullptr)
            handle_table_return(handle_);
    }
    EngineLease(const EngineLease &) = delete;
    EngineLease &operator=(const EngineLease &) = delete;
    GstPlayerEngine *engine() const { return engine_; }

private:
    jint handle_;
    GstPlayerEngine *engine_;
};

/* Closes the player named by handle: unregisters it, quits its main loop,
 * waits for the leases of other threads, then runs GstPlayerClose and frees
 * the engine (media format record, GstPlayerRelease). Close and release run
 * where no bus watch can be dispatching at the same moment: on this thread
 * while it holds the default main context, or else on the thread that is
 * running it. Called from a call-back on the thread that runs the context,
 * the close runs at once and the release waits until the engine's last lease
 * has ended outside the dispatch.
 * Returns 0 when handle names no live player (*closed untouched), else 1
 * with GstPlayerClose's result in *closed. */
int handle_table_close(jint handle, int *closed);

#endif
