/* A converter's pixel store shared with the views Java holds of it.
 *
 * A direct buffer that Java gets from nativeGetFrame is a view of the
 * converter's pixel store: Java reads it whenever it likes, from any
 * thread, with nothing native in between, so the store must live as long as
 * any such view. Each store a view was handed out of is counted: the engine
 * holds it while the converter writes into it (and, once replaced or at
 * release, until no paint can still read it), and every view holds it until
 * Java has collected the view. The last of them frees it.
 *
 * Threads: any; the counts have a lock of their own (taken after frame_lock,
 * never the other way round). */
#ifndef TESSEL_FRAME_STORE_H
#define TESSEL_FRAME_STORE_H

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FrameStore FrameStore;

/* Drops one view's hold on store; frees the store when nothing else holds
 * it. Called once per view the engine counted (GstPlayerFrameView). */
void frame_store_release_view(FrameStore *store);

/* Stores alive (held by an engine or a view), for tests. */
gint frame_store_live_count(void);

#ifdef __cplusplus
}
#endif

#endif
