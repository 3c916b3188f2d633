/* The direct buffers Java holds over counted pixel stores (frame_store.h).
 *
 * Each buffer nativeGetFrame hands out is remembered here with a weak
 * global reference and the store it holds. Java may keep and read a buffer
 * as long as it likes; once the collector has taken it, a sweep gives its
 * hold on the store back. Nothing Java can call releases a hold early:
 * only the collector's verdict does.
 *
 * Threads: any Java thread (each call takes its own JNIEnv); one lock. */
#ifndef TESSEL_FRAME_VIEWS_H
#define TESSEL_FRAME_VIEWS_H

#include <jni.h>

#include "frame_store.h"

/* Remembers buffer as a view holding store. Returns false (store not
 * taken over: the caller releases it) when no weak reference can be made. */
bool frame_views_add(JNIEnv *env, jobject buffer, FrameStore *store);

/* Gives back the holds of the buffers Java has collected. */
void frame_views_sweep(JNIEnv *env);

#endif
