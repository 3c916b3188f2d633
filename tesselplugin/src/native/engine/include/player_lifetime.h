/* The lifetime of the players that Java names by handles: registration,
 * leases of the natives, and the one way a player ends (close, then free).
 *
 * A Java int cannot hold a native address, and a handle from Java is outside
 * input, so Java gets a small number instead: handles count up from 1 and are
 * never reused while the process lives, so a stale handle never reaches a
 * newer player. Every native maps its handle back here and holds a lease on
 * the engine for the length of the call.
 *
 * States of a registered player, and who moves it (player_lifetime.cpp has
 * the details):
 *
 *   LIVE ---- player_close, any thread ----> CLOSING
 *     The handle is gone at once: new leases fail as for handle 0.
 *   CLOSING -- the closing thread ---------> CLOSED
 *     Quits the player's main loop, waits until no other thread holds a
 *     lease, then stops the pipeline (GstPlayerClose) where no bus watch is
 *     being dispatched. The closing thread is the caller, except on a
 *     streaming thread (a close from sendSizeChange), which may wait for
 *     nothing: there a closer thread of the library's own does it.
 *   CLOSED --- the last lease's end --------> freed
 *     Media format record and engine (GstPlayerRelease), once the leases of
 *     the closing thread itself (a close from inside a call-back or a paint)
 *     have ended and outside any dispatch of the main context.
 *
 * Open (LIVE, pipeline or not) is the engine's: GstPlayerOpen lets exactly
 * one of two racing opens go on and publishes the pipeline only on success.
 *
 * Main contexts: every player has a GMainContext of its own. Its bus watch
 * is attached there, and its loop thread (GstPlayerRunMainLoop) runs it as
 * that thread's default, so the loop thread dispatches this player's events
 * and nothing else: a player whose loop thread is stuck in a call-back holds
 * up neither the events nor the close of another player. "Outside any
 * dispatch" above means outside a dispatch of the player's own context:
 * the closing or freeing thread acquires that context for the work, or
 * hands it to the thread running it.
 *
 * Bounded waits: a close waits up to 5 s for the leases of other threads
 * (quitting the player's loop meanwhile). When they last longer (a loop
 * thread stuck in a call-back, a native that does not return), it hands the
 * rest of the close to a closer thread and returns: the player is CLOSING,
 * its handle gone, and the closer thread stops and frees it once the last
 * lease ends. The wait for the bus watch's last dispatch comes only after
 * the leases have ended (the loop thread holds one while it runs). Threads
 * are made with g_thread_try_new: when the closer thread cannot be made, the
 * close logs an ERROR line and reports failure instead of waiting; the
 * player then stays CLOSING and is not freed.
 *
 * Threads: any thread; the registry has its own lock, never held while
 * engine or Java code runs. */
#ifndef TESSEL_PLAYER_LIFETIME_H
#define TESSEL_PLAYER_LIFETIME_H

#include <stdint.h>

#include "GstPlayer.h"

/* A handle as the log prints it ("handle %p"). */
static inline void *handle_as_pointer(int32_t handle)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(handle));
}

/* Registers a created engine and returns its new handle (also stored in
 * engine->java_handle), or 0 when no handle is left. */
int32_t player_register(GstPlayerEngine *engine);

/* Looks a handle up and takes a lease on its engine; NULL for 0, an unknown
 * handle or a player being closed. Every non-NULL result is given back with
 * player_return. */
GstPlayerEngine *player_borrow(int32_t handle);
void player_return(int32_t handle);

/* Scoped lease: engine() is NULL when the handle names no live player. */
class EngineLease {
public:
    explicit EngineLease(int32_t handle) : handle_(handle), engine_(player_borrow(handle)) {}
    ~EngineLease()
    {
        if (engine_ != nullptr)
            player_return(handle_);
    }
    EngineLease(const EngineLease &) = delete;
    EngineLease &operator=(const EngineLease &) = delete;
    GstPlayerEngine *engine() const { return engine_; }

private:
    int32_t handle_;
    GstPlayerEngine *engine_;
};

/* The Java layer's release of a player's media-format record, called before
 * the engine is freed (start-up, once). */
void player_set_media_format_release(void (*release)(MediaFormat **));

/* Closes the player named by handle (LIVE -> CLOSING -> CLOSED -> freed, as
 * above). Returns 0 when handle names no live player (*closed untouched),
 * else 1 with GstPlayerClose's result in *closed; a close handed to the
 * closer thread reports 1 there. */
int player_close(int32_t handle, int *closed);

#endif
