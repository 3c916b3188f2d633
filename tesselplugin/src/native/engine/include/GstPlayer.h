/* The player engine: one GstPlayerEngine per player, its GStreamer side in
 * GstPlayerImpl, and the operations the Java natives call.
 *
 * Operations return 1 for success and 0 for failure and log what failed.
 * Threads: Java threads call the operations; the main-loop thread runs the
 * bus watch; GStreamer streaming threads run the frame hand-offs. The frame
 * state (current frame, converter and its store, new_frame_ready) is guarded
 * by frame_lock; the other fields that several threads share are atomic and
 * go through the accessors of engine_internal.h. See the fields. */
#ifndef TESSEL_GSTPLAYER_H
#define TESSEL_GSTPLAYER_H

#include <gst/gst.h>
#include <jni.h>

#include "converter.h"
#include "converter_frame.h"
#include "display.h"
#include "display_window.h"
#include "tessel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Java's media description (mediaformat.h); the engine only keeps it and
 * frees it with the player. */
typedef struct _MediaFormat MediaFormat;

/* player_state values; "realized" means at least PLAYER_REALIZED. */
enum {
    PLAYER_CREATED = 1,
    PLAYER_REALIZED = 3,
    PLAYER_PREROLLED = 4,
    PLAYER_STREAMING = 5
};

typedef struct _GstPlayerImpl {
    GstElement *pipeline;         /* playbin "play": stored by a successful open, cleared by
                                     close; atomic (engine_pipeline), read by any thread */
    GMainLoop *loop;              /* on the player's own GMainContext, where its bus watch
                                     lives: stored by a successful open, released by
                                     release; atomic (engine_loop) */
    gint64 cached_last_position;  /* ns; Java threads; atomic, never read torn (64 bits
                                     on 32-bit ARM) */
} GstPlayerImpl;

/* The last frame as the decoder gave it, kept so that a video component can
 * convert it straight into its own image when it draws (GstPlayerTakeDecoded). */
typedef struct _DecodedFrame {
    GstBuffer *buffer;            /* the decoder's buffer, one reference owned; NULL when none */
    PlanarFrameLayout layout;     /* where its planes lie */
    gint colours;                 /* its colour set (converter_frame.h) */
    gint format_code;             /* its input code (converter.h: I420, NV12, ...) */
    guint32 generation;           /* frames delivered since the engine was made, this one
                                     included; never 0 for a frame */
} DecodedFrame;

typedef struct _JavaSinkPriv {
    GstBuffer *current_frame;     /* latest converted frame, one reference owned; frame_lock */
    DecodedFrame decoded;         /* the same frame, decoded; frame_lock */
    guint32 converted;            /* generation of the frame in the converter's store; frame_lock */
    gint paint_from_decoded;      /* 1 once a component drew from the decoded frame: frames are
                                     then converted into the store only when something reads
                                     the store (or views of it exist); frame_lock */
} JavaSinkPriv;

typedef struct _GstPlayerEngine {
    gint id;                      /* "[%d]" of the engine's messages; fixed at creation */
    MediaFormat *media_format;    /* Java's media description; Java threads */
    gint pixel_format;            /* converter input code of the decoded video; the preroll writes;
                                     frame_lock */
    gint frame_width;             /* decoded size from the caps; the preroll writes;
                                     frame_lock */
    gint frame_height;
    gint video_width;             /* size delivered to Java, -1 until known; frame_lock */
    gint video_height;
    gint64 start_time;            /* ns, fallback position of a rate change; Java threads;
                                     atomic */
    gdouble rate;                 /* saved playback rate, never 0; Java threads; atomic */
    GstState state;               /* GStreamer state last requested; Java threads and the
                                     bus watch; atomic */
    gint buffering_paused;        /* 1 while paused for buffering; bus watch and stop;
                                     atomic */
    Converter *converter;         /* created by the preroll hand-off; frame_lock */
    gint player_state;            /* PLAYER_* progress value; written by open and the
                                     hand-offs, read by any thread; atomic */
    gint frame_size;              /* bytes of one converted frame; frame_lock */
    JavaSinkPriv javaSinkPriv;
    GstPlayerImpl *impl;          /* GStreamer side */

    /* Beyond the classic record: */
    GMutex frame_lock;            /* guards current_frame, converter (and its store,
                                     new_frame_ready, framebuffer) and frame_size; held
                                     briefly, never across a Java call-back or a
                                     GStreamer state change */
    GSList *retired_stores;       /* FrameStores of replaced pixel stores, held by the engine
                                     until no paint can read them (views hold them longer);
                                     frame_lock */
    DisplayWindow *window;        /* the native-window output, NULL when frames go to Java;
                                     made before the open (GstPlayerUseWindow), freed at
                                     release; the pointer is guarded by info_lock */
    DisplayFramebuffers display;  /* retired framebuffers and the paints running without
                                     frame_lock (display.h); frame_lock */
    guint bus_watch_id;           /* source id of the bus watch, 0 when none; open/close */
    GSource *bus_watch;           /* our reference to the watch source, NULL when none;
                                     open/close */
    gboolean bus_watch_alive;     /* TRUE until the watch's destroy notify ran; guarded by
                                     the lifetime unit's watch_mutex */
    gboolean free_when_watch_gone;/* release ran inside this engine's own bus dispatch: the
                                     destroy notify frees the record; watch_mutex */
    jint java_handle;             /* the handle Java knows this engine by (call-backs); 0
                                     until the Java layer sets it after creation */
    struct FrameStore *store;     /* the converter's pixel store as a counted FrameStore,
                                     made when Java first takes a view of it; NULL before;
                                     frame_lock */
    gint open_claimed;            /* 1 from the start of an open until that open failed (then
                                     0 again); taken with one atomic exchange, so that of two
                                     racing opens exactly one goes on */
    GstCaps *stream_caps;         /* caps of the frames the converter is set up for, one
                                     reference, NULL before the first; streaming thread */
    struct _GstVideoInfo *stream_info; /* their size, plane layout and colorimetry; NULL
                                     while stream_caps cannot be converted; streaming
                                     thread */
    gint stream_colours;          /* colour set (converter_frame.h) of those frames;
                                     streaming thread */
    gint par_n, par_d;            /* pixel aspect ratio of the video, 1/1 until known;
                                     frame_lock */

    /* What Java learns about the open media (media_events.cpp). Reset by
     * every open. */
    gint error_posted;            /* 1 once the pipeline posted an error: calls then no
                                     longer wait for it; written by the bus sync handler
                                     (any thread), read by Java threads; atomic */
    gint error_reported;          /* 1 once Java heard the error; main-loop thread (open
                                     on a Java thread before the watch exists) */
    gint ranges_refused;          /* 1 once an HTTP source's answer did not offer byte
                                     ranges: the media cannot seek; written by the bus
                                     sync handler (streaming thread), read by Java
                                     threads; atomic */
    gint eos_reported;            /* 1 once Java heard the end of this play-through;
                                     main-loop thread sets it, seeks clear it; atomic */
    GMutex info_lock;             /* guards tags */
    GstTagList *tags;             /* every tag the bus carried since open; info_lock */
    gint muted;                   /* mute wanted by Java, applied at open; Java threads;
                                     atomic */
    gchar *suburi;                /* external subtitle URI applied at open, or NULL; Java
                                     threads; info_lock */
    gint64 pending_seek;          /* position to restore once a reload prerolled, -1 none;
                                     a Java thread sets it before the reload starts, the
                                     main-loop thread takes it after the reload's
                                     ASYNC_DONE; atomic */
    gint pending_play;            /* 1: play once the reload is back at its position;
                                     atomic */
    GMutex seek_lock;             /* held across a flushing seek and across a query that
                                     travels up to the demuxer (duration, seeking); see
                                     SeekQueryLock (engine_internal.h) */

    /* Playback controls beyond seeking (playback_controls.cpp). Kept
     * across opens of the same engine. */
    gint looping;                 /* 1: the end plays the media again from its start
                                     instead of ending; Java threads write, the main-loop
                                     and streaming threads read; atomic */
    gint64 stop_time;             /* ns at which playback ends (or loops), -1 for the end
                                     of the media; Java threads write, any thread reads;
                                     atomic */
    gint key_unit_seek;           /* 1 from a key-unit seek until its ASYNC_DONE, whose
                                     position then replaces the target in the cache; a
                                     Java thread sets it, the main-loop thread takes it;
                                     atomic */
} GstPlayerEngine;

/* Lifecycle */
TESSEL_EXPORT void GstPlayerInit(JNIEnv *env);
TESSEL_EXPORT int GstPlayerCreate(GstPlayerEngine **handle);
TESSEL_EXPORT int GstPlayerRelease(GstPlayerEngine **handle);
TESSEL_EXPORT GstPlayerEngine *GPEcreateEngine(void);
TESSEL_EXPORT void GPEdestroyEngine(GstPlayerEngine *engine);

/* Pipeline and main loop */
TESSEL_EXPORT int GstPlayerOpen(GstPlayerEngine *engine, const char *uri, int unused);
TESSEL_EXPORT int GstPlayerClose(GstPlayerEngine *engine);
TESSEL_EXPORT void GstPlayerRunMainLoop(GstPlayerEngine *engine);
TESSEL_EXPORT void GstPlayerStopMainLoop(GstPlayerEngine *engine);

/* Playback state */
TESSEL_EXPORT int GstPlayerStart(GstPlayerEngine *engine);
TESSEL_EXPORT int GstPlayerStop(GstPlayerEngine *engine);

/* Position, seeking and rate */
TESSEL_EXPORT int GstPlayerGetQueryPosition(GstPlayerEngine *engine, gint64 *position, GstFormat format);
TESSEL_EXPORT int GstPlayerGetMediaTime(GstPlayerEngine *engine, gint64 *time);
TESSEL_EXPORT int GstPlayerGetDuration(GstPlayerEngine *engine, gint64 *duration);
TESSEL_EXPORT int GstPlayerSetMediaTime(GstPlayerEngine *engine, gint64 time);
TESSEL_EXPORT int GstPlayerSetRate(GstPlayerEngine *engine, gdouble newrate, gint64 pos);
TESSEL_EXPORT void GstPlayerSetStartTime(GstPlayerEngine *engine, gint64 start);
TESSEL_EXPORT int GstPlayerSetMediaBytesDuration(GstPlayerEngine *engine, gint64 duration);

/* Volume and balance */
TESSEL_EXPORT gdouble GstPlayerGetVolume(GstPlayerEngine *engine);
TESSEL_EXPORT gdouble GstPlayerSetVolume(GstPlayerEngine *engine, gdouble volume);
TESSEL_EXPORT int GstPlayerSetBalance(GstPlayerEngine *engine, gfloat balance);
TESSEL_EXPORT int GstPlayerGetBalance(GstPlayerEngine *engine);

/* Java call-backs: calls the static void method name(signature) of
 * media/content/unknown/Handler with the engine's java_handle as first
 * argument and the further arguments (primitives, or jobjects for "L...;")
 * after it. env belongs to the calling
 * thread. Returns 1 when the call was made, 0 when the class or the method was
 * not found (logged). A Java exception thrown by the call is logged and
 * cleared. Not exported. */
int GstPlayerCallHandler(GstPlayerEngine *engine, JNIEnv *env, const char *name,
                         const char *signature, ...);
/* Binds the class Handler once (the first call; later ones return 1): a
 * global reference and the ids of every call-back the engine makes, so that
 * the engine's threads need no class lookup. handler is Handler's jclass,
 * from a thread of Handler's class loader. Returns 0 (logged) when a
 * call-back is missing or no reference could be made. Not exported. */
int GstPlayerBindJavaCallbacks(JNIEnv *env, jclass handler);

/* Media facts and tracks (media_events.cpp); Java threads; not exported.
 * The media information as names and values, alternating ("width", "320",
 * ..., "tag:title", "..."): the caller frees the array. */
GPtrArray *GstPlayerGetMediaInfo(GstPlayerEngine *engine);
int GstPlayerIsMainLoopRunning(GstPlayerEngine *engine);
int GstPlayerSetAudioTrack(GstPlayerEngine *engine, gint index);
int GstPlayerSetSubtitleTrack(GstPlayerEngine *engine, gint index);
int GstPlayerSetSubtitleUri(GstPlayerEngine *engine, const char *uri);
int GstPlayerSetMute(GstPlayerEngine *engine, int mute);
int GstPlayerGetMute(GstPlayerEngine *engine);

/* Playback controls (position.cpp, playback_controls.cpp); Java threads;
 * not exported. Each returns 1 when accepted, 0 when refused (logged). */
/* Seeks as GstPlayerSetMediaTime does (same bounds), to the exact time
 * (key_unit 0: decoding from the key frame before it, showing the frame of
 * that time) or to the nearest key frame before it (key_unit 1: faster, for
 * scrubbing; the position then reads the key frame's time). */
int GstPlayerSeek(GstPlayerEngine *engine, gint64 time, int key_unit);
/* 1: the end of the media (or the stop time) plays it again from the start,
 * without an end of media; 0: it ends. Applies to the open media and the
 * next. */
int GstPlayerSetLooping(GstPlayerEngine *engine, int looping);
/* While paused: shows the next frame (one video frame forward); the
 * position follows once the step is done. */
int GstPlayerStepFrame(GstPlayerEngine *engine);
/* Playback ends (or loops) at stop ns; -1 plays to the end of the media.
 * Applies at once to the open media (a seek to its position) and to the
 * next. */
int GstPlayerSetStopTime(GstPlayerEngine *engine, gint64 stop);

/* The process's JavaVM captured by GstPlayerInit, or NULL. Not exported. */
JavaVM *GstPlayerGetJavaVM(void);
/* The JNIEnv of the calling thread when it is attached to the VM, else
 * NULL. Not exported. */
JNIEnv *GstPlayerCurrentEnv(void);
/* A Java string of UTF-8 text, made valid first (GStreamer's texts may hold
 * whatever a file carried) and passed as UTF-16 (JNI's "UTF" is a modified
 * form); NULL for NULL text or when Java is out of memory (an error is then
 * pending). Not exported. */
jstring GstPlayerNewJavaString(JNIEnv *env, const char *utf8);

/* Frame access for Java (frame_access.cpp). Any thread that holds the
 * player. Not exported. */
/* The current frame's pixels and the bytes Java may read of them
 * (video_width * video_height * 3) in *capacity, or NULL (logged). The
 * pixel store is counted for the view: *store holds it until the caller
 * gives it back with frame_store_release_view (frame_store.h), after the
 * player's close and release if need be. */
void *GstPlayerFrameView(GstPlayerEngine *engine, gint64 *capacity, struct FrameStore **store);
/* Bytes of a copy of the current frame, or -1 before the first size is
 * known (logged). */
gint64 GstPlayerFrameBytes(GstPlayerEngine *engine);
/* Copies bytes of the current frame into dest; 0 when the frame no longer
 * has that many (size changed) or has no data. */
int GstPlayerCopyFrame(GstPlayerEngine *engine, void *dest, gint64 bytes);
/* The size of the whole current picture, for a snapshot: 1 with *width and
 * *height once the size is known and its words fit a Java int array, else
 * 0. */
int GstPlayerPictureSize(GstPlayerEngine *engine, gint *width, gint *height);
/* Hands the current picture's width * height INT_SRGB words to read, on the
 * calling thread under frame_lock (read must neither call Java nor wait),
 * and returns 1; 0, without calling read, when there is no frame or it no
 * longer has that size. */
int GstPlayerReadPicture(GstPlayerEngine *engine, gint width, gint height,
                         void (*read)(const guint32 *words, gsize count, void *context), void *context);
/* Paints the framebuffer through the agent with the paint values p[0..7]
 * and clears new_frame_ready. While streaming, a paint whose target
 * (p[6] x p[7]) is smaller than its source (p[2] x p[3]) is skipped. No lock
 * is held while the agent runs: it may call Java, which may close the
 * player. env belongs to the calling thread. */
void GstPlayerPaintFrame(GstPlayerEngine *engine, JNIEnv *env, const jint p[8]);

/* The copy path of the video components: the decoded frame is converted
 * once, at draw time, straight into the component's image; the converter's
 * store is then written only for callers that read it.
 *
 * GstPlayerTakeDecoded: when the current frame is width x height and its
 * generation is not known, fills *frame with a reference to it and returns
 * 1 (the caller converts it with GstPlayerConvertDecoded, without any lock,
 * then gives it back with GstPlayerDropDecoded); returns 0 when the frame
 * is the known one, -1 when there is none, -2 when it has another size. It
 * switches the engine to converting the store on demand and ends the
 * frame's wait for a paint. Any thread. */
int GstPlayerTakeDecoded(GstPlayerEngine *engine, gint width, gint height, guint32 known, DecodedFrame *frame);
/* Converts frame into out (INT_SRGB, stride bytes a row, room for its
 * height rows); 1 when written. No lock, no engine: the frame's reference
 * keeps its bytes. */
int GstPlayerConvertDecoded(const DecodedFrame *frame, guint8 *out, gsize stride);
void GstPlayerDropDecoded(DecodedFrame *frame);

/* The native-window output (display_window.h). GstPlayerUseWindow, before
 * the open: the video goes to a sink of factory sink_name ("auto": the X
 * sinks) that draws into a window, instead of the frame hand-off; 1 when
 * made (or already there), 0 after the open or when the sink cannot be
 * made. GstPlayerSetWindow attaches (handle != 0) or detaches; once it
 * returned from a detach nothing draws into the old window. Any Java
 * thread, holding the player. */
int GstPlayerUseWindow(GstPlayerEngine *engine, const char *sink_name);
int GstPlayerSetWindow(GstPlayerEngine *engine, guintptr handle);
void GstPlayerExposeWindow(GstPlayerEngine *engine);
/* Frames the window's sink rendered; -1 without a native-window output. */
gint64 GstPlayerWindowFramesRendered(GstPlayerEngine *engine);

/* Video geometry */
TESSEL_EXPORT int GstPlayerIsRenderable(void);
TESSEL_EXPORT int GstPlayerSetVideoBounds(GstPlayerEngine *engine, int x, int y, int w, int h);
TESSEL_EXPORT int GstPlayerGetOriginalVideoSize(GstPlayerEngine *engine, int *width, int *height);
TESSEL_EXPORT int GstPlayerGetVideoSize(GstPlayerEngine *engine, int *width, int *height);
/* The pixel aspect ratio of the video (width of a pixel over its height, as
 * the stream's caps give it; 1/1 when they say nothing). 1 when written, 0
 * before the video size is known (like GstPlayerGetOriginalVideoSize). Not
 * exported: Java reads it through Handler.nativeGetPixelAspectRatio. */
int GstPlayerGetPixelAspectRatio(GstPlayerEngine *engine, int *numerator, int *denominator);

#ifdef __cplusplus
}
#endif

#endif
