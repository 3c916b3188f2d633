/* Functions shared by the engine's units and reached by the engine tests
 * (which link the static archive); none is exported from the library. */
#ifndef TESSEL_ENGINE_INTERNAL_H
#define TESSEL_ENGINE_INTERNAL_H

#include <gst/video/video.h>

#include "GstPlayer.h"
#include "converter_frame.h"
#include "frame_store.h"
#include "tessel_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* GLib's mutexes lock inside GLib, which a ThreadSanitizer build does not
 * instrument (and whose calls it is told to ignore): the engine takes its
 * GLib mutexes through these, which tell TSan about the ordering they give. */
#if defined(TESSEL_TSAN)
#include <sanitizer/tsan_interface.h>
#define ENGINE_TSAN_ACQUIRE(mutex) __tsan_acquire(mutex)
#define ENGINE_TSAN_RELEASE(mutex) __tsan_release(mutex)
#else
#define ENGINE_TSAN_ACQUIRE(mutex) ((void)(mutex))
#define ENGINE_TSAN_RELEASE(mutex) ((void)(mutex))
#endif
static inline void engine_mutex_lock(GMutex *mutex)
{
    g_mutex_lock(mutex);
    ENGINE_TSAN_ACQUIRE(mutex);
}
static inline void engine_mutex_unlock(GMutex *mutex)
{
    ENGINE_TSAN_RELEASE(mutex);
    g_mutex_unlock(mutex);
}
static inline void engine_cond_wait(GCond *cond, GMutex *mutex)
{
    ENGINE_TSAN_RELEASE(mutex);
    g_cond_wait(cond, mutex);
    ENGINE_TSAN_ACQUIRE(mutex);
}

/* Default GStreamer state query timeout: five seconds. */
#define ENGINE_STATE_QUERY_TIMEOUT (5 * GST_SECOND)

/* Fields that several threads share without a lock are read and written
 * through these atomic accessors only (see GstPlayer.h for who writes
 * what). 64-bit values are loaded and stored whole: on 32-bit ARM a plain
 * access may be split into two 32-bit halves. */
#define ENGINE_LOAD(field) __atomic_load_n(&(field), __ATOMIC_ACQUIRE)
#define ENGINE_STORE(field, value) __atomic_store_n(&(field), (value), __ATOMIC_RELEASE)

/* The pipeline and the loop are published by a successful open (release)
 * and taken away by close and release; readers load them (acquire). */
static inline GstElement *engine_pipeline(const GstPlayerEngine *engine)
{
    return engine->impl ? ENGINE_LOAD(engine->impl->pipeline) : NULL;
}
static inline GMainLoop *engine_loop(const GstPlayerEngine *engine)
{
    return engine->impl ? ENGINE_LOAD(engine->impl->loop) : NULL;
}
/* engine_<name>(engine) and engine_set_<name>(engine, value) for one field. */
#define ENGINE_SHARED_FIELD(type, name)                                   \
    static inline type engine_##name(const GstPlayerEngine *engine)       \
    {                                                                     \
        type value;                                                       \
        __atomic_load(&engine->name, &value, __ATOMIC_ACQUIRE);           \
        return value;                                                     \
    }                                                                     \
    static inline void engine_set_##name(GstPlayerEngine *engine, type value) \
    {                                                                     \
        __atomic_store(&engine->name, &value, __ATOMIC_RELEASE);          \
    }
ENGINE_SHARED_FIELD(gint, player_state)
ENGINE_SHARED_FIELD(GstState, state)
ENGINE_SHARED_FIELD(gint, buffering_paused)
ENGINE_SHARED_FIELD(gint64, start_time)
ENGINE_SHARED_FIELD(gdouble, rate)

static inline gint64 engine_cached_position(const GstPlayerImpl *impl)
{
    return ENGINE_LOAD(impl->cached_last_position);
}
static inline void engine_set_cached_position(GstPlayerImpl *impl, gint64 value)
{
    ENGINE_STORE(impl->cached_last_position, value);
}

/* True when engine, impl, pipeline and loop are all set. */
static inline int engine_is_complete(const GstPlayerEngine *engine)
{
    return engine && engine->impl && engine_pipeline(engine) && engine_loop(engine);
}

/* The shared argument check: logs "GstPlayer.<op>: ERROR: Bad GstPlayerEngine
 * Values" with the engine, this file and line, and returns ret from the
 * caller when the engine is not complete. op is a string literal. */
#define ENGINE_CHECK_OR_RETURN(engine, op, ret)                                              \
    do {                                                                                     \
        if (!engine_is_complete(engine)) {                                                   \
            TLOG(MSG_ERROR, "GstPlayer." op ": ERROR: Bad GstPlayerEngine Values (handle %p) at %s:%u\n", \
                 (void *)(engine), __FILE__, (unsigned)__LINE__);                            \
            return ret;                                                                      \
        }                                                                                    \
    } while (0)

/* Engine record (GstPlayerCommon.cpp). */
/* Before the first network URI: sets GIO's socket class up with the JVM's
 * SIGPIPE handler kept. Java thread; once per process. */
void engine_prepare_network_sources(void);
void GPEreset(GstPlayerEngine *engine);

/* Pixel stores (frame_handoff.cpp). Caller holds frame_lock. Moves the
 * converter's pixel store, held by the engine as a FrameStore (Java may
 * still hold views of it), to retired_stores, so that resize or destroy
 * does not free it. Its framebuffer is retired with it (display.h): the
 * agent may keep the address of the store's frame until it paints. */
void engine_retire_converter_store(GstPlayerEngine *engine);
/* Caller holds frame_lock. Detaches the decoded frame's buffer (the caller
 * unrefs it after letting go of the lock); NULL when none. */
GstBuffer *engine_take_decoded_buffer(GstPlayerEngine *engine);
/* Caller holds frame_lock. Makes the converter's store hold the current
 * frame: converts the decoded frame into it when the streaming thread left
 * that to the store's readers (paint_from_decoded). */
void engine_convert_current(GstPlayerEngine *engine);
/* Caller holds frame_lock. The pixels the current frame wraps, or NULL. */
guint8 *engine_current_frame_data(GstPlayerEngine *engine);
/* Caller holds frame_lock. The counted store that holds pixels: the
 * converter's (made on first use) or a retired one; NULL when none does. */
FrameStore *engine_store_of(GstPlayerEngine *engine, const guint8 *pixels);
/* Once no paint runs: frees every retired framebuffer through the agent
 * with env (may be NULL where no VM exists), then drops the engine's hold
 * on every retired store that the current frame does not wrap (a store that
 * views still hold lives on). Takes frame_lock itself. */
void engine_free_retired(GstPlayerEngine *engine, JNIEnv *env);

/* Counted pixel stores (frame_store.cpp; frame_store.h for views). */
/* Wraps pixels (an Orvmalloc block the caller gives up) in a store held by
 * the engine. */
FrameStore *frame_store_take(guint8 *pixels);
guint8 *frame_store_pixels(const FrameStore *store);
void frame_store_add_view(FrameStore *store);
/* True while a view Java took may still read store. */
int frame_store_has_views(FrameStore *store);
/* Drops the engine's hold; frees the store when no view holds it. */
void frame_store_release_engine(FrameStore *store);

/* Playback state (playback_state.cpp). */
int GstForceGetPipelineState(GstPlayerEngine *engine, GstState *state);
/* The state query without waiting: writes the current state on SUCCESS
 * only and returns what gst_element_get_state answered (ASYNC while a
 * change is under way); FAILURE without a pipeline. */
GstStateChangeReturn engine_pipeline_state_now(GstPlayerEngine *engine, GstState *state);
/* Any thread; does not block. True when the pipeline's last state change
 * failed: such a pipeline must not be asked for PLAYING again (see
 * GstPlayerStart). Caller guarantees engine, impl and pipeline. */
int engine_last_state_change_failed(GstPlayerEngine *engine);

/* Position (position.cpp). */
void GstPlayerSetCachedLastPosition(GstPlayerEngine *engine, gint64 position);

/* Playback controls (playback_controls.cpp). */
/* A flushing seek of the pipeline to position at rate with precision
 * (GST_SEEK_FLAG_ACCURATE or GST_SEEK_FLAG_KEY_UNIT), its segment ending at
 * the stop time when one is set. Caller holds seek_lock (SeekQueryLock). */
gboolean engine_flushing_seek(GstPlayerEngine *engine, gdouble rate, gint64 position, GstSeekFlags precision);
/* Main-loop thread, on end of stream: TRUE when the player loops and went
 * back to the start (the end is then not reported). */
gboolean engine_loop_at_end(GstPlayerEngine *engine);
/* Main-loop thread, on the pipeline's ASYNC_DONE and STEP_DONE: a key-unit
 * seek or a frame step puts the position it reached into the cache. */
void engine_note_position_settled(GstPlayerEngine *engine, gboolean stepped);

/* Pipeline (pipeline.cpp): sets the pipeline to NULL, removes the bus watch
 * and drops the engine's reference; returns the state change result. */
GstStateChangeReturn engine_close_pipeline(GstPlayerEngine *engine);

/* Frame hand-off (frame_handoff.cpp); streaming thread. */
/* True on the streaming thread while it runs one of this engine's hand-offs
 * (and so inside sendSizeChange): the pipeline cannot be stopped from here. */
int engine_in_own_handoff(const GstPlayerEngine *engine);
/* True on a streaming thread while it runs a hand-off of any engine: such a
 * thread may not wait for other threads nor stop a pipeline. */
int engine_in_any_handoff(void);
void preroll_handoff_callback(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer user_data);
void handoff_callback(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer user_data);

/* What the engine needs to know of a stream to convert its frames. */
typedef struct {
    GstVideoInfo info; /* size, plane layout, colorimetry, pixel aspect ratio */
    gint format_code;  /* the converter's input code (converter.h) */
    gint colours;      /* colour set of converter_frame.h for info's matrix and range */
} EngineVideoFormat;

/* Caps check of a hand-off: reads the format, size, layout and colorimetry
 * of caps (GStreamer's defaults where the caps say nothing). Returns 1 and
 * fills format when the frames can be converted: width and height present,
 * above 0 (odd sizes too), and within the picture budget. Logs an ERROR
 * line naming caller and returns 0 otherwise. format_code is the
 * converter's code of the caps' format (the formats of the sink's caps;
 * IYUV and any other format give I420, the latter with its own line). */
int engine_read_video_caps(GstPlayerEngine *engine, GstCaps *caps, const char *caller,
                           EngineVideoFormat *format);

/* The colour set for a stream of info: its matrix (BT.601, BT.709 or
 * BT.2020; FCC counts as BT.601 and SMPTE 240M as BT.709; an unknown matrix
 * takes GStreamer's default for the height: BT.709 above 576 lines) and its
 * range (full only when the caps say 0-255). */
int engine_colours_for(const GstVideoInfo *info);

/* Picture budget (picture_budget.cpp): the largest picture the engine
 * accepts, as the caps of its video sink, the guard inside the pipeline and
 * the frame gate apply it. At most this many pixels a side, and at most this
 * many bytes in the converter's 32-bit picture store (64 MB: 4096 x 4096,
 * 8192 x 2048). */
#define ENGINE_PICTURE_MAX_SIDE 8192
#define ENGINE_PICTURE_MAX_BYTES (64 << 20)
/* Any thread: true when a width x height picture is within the budget. */
int engine_picture_fits(gint width, gint height);
/* Open, before the first state change: every source pad inside the
 * pipeline stops caps that declare a picture over the budget, with an error
 * on the bus, before any decoder behind them allocates pictures. */
void engine_guard_picture_size(GstPlayerEngine *engine, GstElement *pipeline);

/* Native-window output (window_output.cpp). */
/* playbin's video sink for the output (a new reference), or NULL when the
 * player hands frames to Java. */
GstElement *engine_window_video_sink(GstPlayerEngine *engine);
/* At release, once the pipeline is gone. */
void engine_free_window(GstPlayerEngine *engine);
/* The picture the window's sink shows last: with read NULL, writes its size
 * and returns 1; with read, hands its width * height opaque INT_SRGB words
 * to read when the size still is *width x *height and returns 1. 0 when
 * there is no such picture, -1 without a native-window output. Not under
 * frame_lock (the conversion may take a while). */
int engine_window_picture(GstPlayerEngine *engine, gint *width, gint *height,
                          void (*read)(const guint32 *words, gsize count, void *context), void *context);

/* Bus watch (bus_watch.cpp). */
gboolean bus_callback(GstBus *bus, GstMessage *message, gpointer user_data);
/* Attaches the watch to the player's own main context; open, once the loop
 * is published. */
void engine_add_bus_watch(GstPlayerEngine *engine, GstBus *bus);
/* Removes the watch and waits until no dispatch of it runs on another
 * thread; returns at once when called from inside the engine's own
 * dispatch (the watch then goes when that dispatch returns). */
void engine_remove_bus_watch(GstPlayerEngine *engine);
void GstPlayerSendEndOfMedia(GstPlayerEngine *engine);

/* The bus watch's end against the engine record (player_lifetime.cpp). */
/* The watch is about to be attached; open. */
void engine_bus_watch_attached(GstPlayerEngine *engine);
/* The watch's destroy notify: runs once its last dispatch has returned. */
void engine_bus_watch_gone(gpointer engine);
/* Waits until the destroy notify has run; not from inside the engine's own
 * dispatch (it could not run). */
void engine_wait_for_bus_watch_gone(GstPlayerEngine *engine);
/* At destruction: returns TRUE when the watch's destroy notify has yet to
 * run (release from inside the engine's own dispatch); the notify then frees
 * the record, and the caller must not. */
gboolean engine_hand_record_to_bus_watch(GstPlayerEngine *engine);

/* Media facts for Java (media_events.cpp). */
/* Clears what the engine learnt of the last media; open and destroy. */
void engine_forget_media_facts(GstPlayerEngine *engine);
/* A bus sync handler that notes every error at once (error_posted) and an
 * HTTP server that offers no byte ranges (ranges_refused; the source then
 * answers seeking queries with not seekable), and its removal before the
 * pipeline goes. */
void engine_watch_for_errors(GstPlayerEngine *engine, GstElement *pipeline);
void engine_stop_watching_for_errors(GstElement *pipeline);
/* Any thread, never blocks: true once the pipeline posted an error. Calls
 * then answer at once instead of waiting for the pipeline. */
int engine_pipeline_failed(const GstPlayerEngine *engine);
/* Any thread, never blocks: true when the source cannot seek (an HTTP
 * server that offers no byte ranges); seeks are then refused, and the media
 * information says so. */
int engine_cannot_seek(const GstPlayerEngine *engine);
/* Logs an error message and, the first time for this media, tells Java
 * (sendError) through env (may be NULL: log only). */
void engine_report_error(GstPlayerEngine *engine, JNIEnv *env, GstMessage *message);
/* sendStateChange with a settled pipeline state; sendMediaInfoChanged. */
void engine_send_state(GstPlayerEngine *engine, JNIEnv *env, GstState state);
void engine_send_media_info_changed(GstPlayerEngine *engine, JNIEnv *env);
/* Merges a tag message's tags into the engine's; main-loop thread. */
void engine_note_tags(GstPlayerEngine *engine, const GstTagList *tags);
/* The steps of a reload left for its ASYNC_DONE; main-loop thread. */
void engine_finish_reload(GstPlayerEngine *engine);

/* Java call-backs (java_callbacks.cpp). */
/* Handler and its call-back name(signature), which must be one of the
 * table in java_callbacks.cpp: from the binding made at start-up, or looked
 * up when Handler was never bound. On success gives a local class reference
 * (the caller deletes it) and the method id. On failure returns 0 with no
 * reference left behind. */
int get_handler_method_id(JNIEnv *env, const char *name, const char *signature, jclass *cls,
                          jmethodID *method);
/* Sets the JavaVM the call-backs use (GstPlayerInit). */
void engine_set_java_vm(JavaVM *vm);

#ifdef __cplusplus
}

/* Scoped hold of seek_lock: one player's flushing seeks and its queries that
 * travel up to the demuxer (duration, seeking) never run at the same time.
 * playbin holds a lock of its own across every query, and a demuxer (Ogg)
 * holds its own across a flushing seek while the seek waits for a streaming
 * thread, which may wait for playbin's lock: a seek and such a query on two
 * threads could otherwise hang both for ever. A streaming thread inside a
 * hand-off (a call-back into Java) takes no lock: it may wait for no other
 * thread, and a seek may be waiting for it. */
class SeekQueryLock {
public:
    explicit SeekQueryLock(GstPlayerEngine *engine) : engine_(engine), held_(!engine_in_any_handoff())
    {
        if (held_)
            engine_mutex_lock(&engine_->seek_lock);
    }
    ~SeekQueryLock()
    {
        if (held_)
            engine_mutex_unlock(&engine_->seek_lock);
    }
    SeekQueryLock(const SeekQueryLock &) = delete;
    SeekQueryLock &operator=(const SeekQueryLock &) = delete;

private:
    GstPlayerEngine *engine_;
    bool held_;
};
#endif

#endif
