/* The video sink's hand-offs: each prerolled or rendered frame is converted
 * into the engine's converter, becomes the engine's current frame and is
 * announced on the bus (the main loop then tells Java).
 *
 * Both callbacks run on the sink's streaming thread. The frame state they
 * share with the main loop and Java threads (current frame, converter with its
 * store and framebuffer, frame_size, the retired lists) is touched only under
 * frame_lock, which is never held across a Java call-back. */
#include <climits>
#include <cstring>

#include "awt_agent_framebuffer.h"
#include "engine_internal.h"
#include "host_vm.h"

namespace {

/* The engine whose hand-off this streaming thread is running, or NULL. */
thread_local const GstPlayerEngine *handoff_engine = NULL;

/* Marks the hand-off of one engine on this thread for the scope. */
struct HandoffScope {
    explicit HandoffScope(const GstPlayerEngine *engine) : outer(handoff_engine) { handoff_engine = engine; }
    ~HandoffScope() { handoff_engine = outer; }
    const GstPlayerEngine *outer;
};

/* Bytes of one planar 4:2:0 input frame with the converter's geometry,
 * computed in 64 bits so that the caller can compare it with G_MAXINT32. */
gint64 planar_frame_bytes(gint64 width, gint64 height)
{
    const gint64 luma_stride = (width + 3) & ~(gint64)3;
    const gint64 chroma_stride = (width / 2 + 3) & ~(gint64)3;
    return height * luma_stride + 2 * ((height / 2) * chroma_stride);
}

/* Tells Java the size of the video; streaming thread, attached for the call. */
void send_size_change(GstPlayerEngine *engine, gint width, gint height)
{
    TLOG(MSG_DEBUG1, "[%d]--> GstPlayerSendSizeChange\n", engine->id);
    JavaVM *vm = GstPlayerGetJavaVM();
    if (!vm) {
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendSizeChange jvm == NULL\n", engine->id);
        return;
    }
    JavaVMAttachArgs args;
    args.version = JNI_VERSION_1_2;
    args.name = NULL;
    args.group = NULL;
    void *env = NULL;
    if (vm->AttachCurrentThread(&env, &args) != JNI_OK) {
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendSizeChange failed to GetEnv\n", engine->id);
    } else if (!GstPlayerCallHandler(engine, static_cast<JNIEnv *>(env), "sendSizeChange", "(III)V", (jint)width,
                                     (jint)height)) {
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendSizeChange get_handler_method_id fail\n", engine->id);
    }
    vm->DetachCurrentThread();
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSendSizeChange -->\n", engine->id);
}

/* The pipeline the video sink sits in, with a reference of ours, or NULL.
 * The hand-offs post through it rather than through impl->pipeline: the
 * first preroll comes while GstPlayerOpen is still running, before the
 * engine publishes its pipeline. */
GstElement *pipeline_of_sink(GstElement *sink)
{
    GstObject *top = sink ? GST_OBJECT(gst_object_ref(sink)) : NULL;
    while (top) {
        GstObject *parent = gst_object_get_parent(top);
        if (!parent)
            break;
        gst_object_unref(top);
        top = parent;
    }
    if (top && !GST_IS_PIPELINE(top)) {
        gst_object_unref(top);
        top = NULL;
    }
    return top ? GST_ELEMENT(top) : NULL;
}

/* Converts buffer into the engine's converter and makes the result the
 * current frame, then posts the frame-ready message. caller names the
 * hand-off in log lines; preroll adds the preroll's line before the post.
 * Returns FALSE when the
 * frame was refused (nothing delivered, logged); post_failed tells whether
 * the message could not be posted. */
gboolean deliver_frame(GstPlayerEngine *engine, GstElement *sink, GstBuffer *buffer, const char *caller,
                       gboolean preroll, gboolean *post_failed)
{
    *post_failed = FALSE;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        TLOG(MSG_ERROR, "[%d]%s: ERROR: cannot read the frame's bytes, frame dropped\n", engine->id, caller);
        return FALSE;
    }
    g_mutex_lock(&engine->frame_lock);
    Converter *converter = engine->converter;
    if (!converter || map.size != (gsize)converter->expected_size) {
        const int expected = converter ? converter->expected_size : -1;
        g_mutex_unlock(&engine->frame_lock);
        gst_buffer_unmap(buffer, &map);
        TLOG(MSG_ERROR, "[%d]%s: ERROR: frame of %" G_GSIZE_FORMAT " bytes does not match the expected %d, frame dropped\n",
             engine->id, caller, map.size, expected);
        return FALSE;
    }
    void *pixels = convert_image(converter, map.data, (gint)map.size);
    /* The frame wraps the converter's store without owning it; a failed
     * conversion gives a frame without data. */
    GstBuffer *frame = pixels ? gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, pixels,
                                                            (gsize)engine->frame_size, 0,
                                                            (gsize)engine->frame_size, NULL, NULL)
                              : gst_buffer_new();
    GST_BUFFER_PTS(frame) = GST_BUFFER_PTS(buffer);
    GST_BUFFER_DTS(frame) = GST_BUFFER_DTS(buffer);
    GST_BUFFER_DURATION(frame) = GST_BUFFER_DURATION(buffer);
    GstBuffer *previous = engine->javaSinkPriv.current_frame;
    engine->javaSinkPriv.current_frame = frame;
    g_mutex_unlock(&engine->frame_lock);
    gst_buffer_unmap(buffer, &map);
    if (previous)
        gst_buffer_unref(previous);

    if (preroll)
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: frame %p ready, posting user bus message\n", engine->id,
             (void *)frame);
    GstElement *pipeline = pipeline_of_sink(sink);
    GstBus *bus = pipeline ? gst_pipeline_get_bus(GST_PIPELINE(pipeline)) : NULL;
    /* 1.x refuses an application message without a structure. */
    GstMessage *message =
        pipeline ? gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty("tessel-frame-ready"))
                 : NULL;
    if (!bus || !message) {
        *post_failed = TRUE;
        if (message)
            gst_message_unref(message);
    } else if (!gst_bus_post(bus, message)) {
        *post_failed = TRUE;
    }
    if (bus)
        gst_object_unref(bus);
    if (pipeline)
        gst_object_unref(pipeline);
    return TRUE;
}

} // namespace

extern "C" {

int engine_in_own_handoff(const GstPlayerEngine *engine)
{
    return engine && handoff_engine == engine;
}

void engine_retire_converter_store(GstPlayerEngine *engine)
{
    Converter *converter = engine->converter;
    if (converter && converter->pixels) {
        engine->retired_stores = g_slist_prepend(engine->retired_stores, converter->pixels);
        converter->pixels = NULL;
    }
    /* The agent may have taken the store's frame by address (it copies at
     * paint time): the framebuffer goes with the store, so that a paint
     * never reaches a store that is no longer the converter's. */
    engine_retire_converter_framebuffer(engine);
}

void engine_retire_converter_framebuffer(GstPlayerEngine *engine)
{
    Converter *converter = engine->converter;
    if (converter && converter->framebuffer) {
        engine->retired_framebuffers = g_slist_prepend(engine->retired_framebuffers, converter->framebuffer);
        converter->framebuffer = NULL;
        converter->framebuffer_width = 0;
        converter->framebuffer_height = 0;
    }
}

void engine_free_retired_framebuffers(GstPlayerEngine *engine, JNIEnv *env)
{
    g_mutex_lock(&engine->frame_lock);
    GSList *list = engine->retired_framebuffers;
    engine->retired_framebuffers = NULL;
    g_mutex_unlock(&engine->frame_lock);
    for (GSList *l = list; l; l = l->next)
        awtAgentFramebuffer_freeFrameBuffer(env, l->data);
    g_slist_free(list);
}

int engine_read_video_caps(GstPlayerEngine *engine, GstCaps *caps, gint *width, gint *height, gint *format_code)
{
    const GstStructure *s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : NULL;
    if (!s) {
        TLOG(MSG_ERROR, "[%d]preroll_handoff_callback: ERROR: frame has no caps, frame dropped\n", engine->id);
        return 0;
    }
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Requesting buffer format\n", engine->id);
    const gchar *format = gst_structure_get_string(s, "format");
    if (format && !strcmp(format, "YV12")) {
        *format_code = YV12;
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Video format is YV12\n", engine->id);
    } else if (format && (!strcmp(format, "I420") || !strcmp(format, "IYUV"))) {
        *format_code = I420;
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Video format is I420/IYUV\n", engine->id);
    } else {
        /* The value printed is the format's four-character code, 0 when the
         * field is missing. */
        const gint code = format && strlen(format) == 4 ? (gint)GST_STR_FOURCC(format) : 0;
        *format_code = I420;
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: ERROR: Unknown gst video format %d, default to YV12\n",
             engine->id, code);
    }
    gint w = 0, h = 0;
    const gboolean have_w = gst_structure_get_int(s, "width", &w);
    const gboolean have_h = gst_structure_get_int(s, "height", &h);
    if (!have_w || !have_h || w <= 0 || h <= 0 || (w % 2) || (h % 2) ||
        (gint64)w * h * 4 > G_MAXINT32 || planar_frame_bytes(w, h) > G_MAXINT32) {
        TLOG(MSG_ERROR, "[%d]preroll_handoff_callback: ERROR: unusable video dimensions %dx%d, frame dropped\n",
             engine->id, have_w ? w : -1, have_h ? h : -1);
        return 0;
    }
    *width = w;
    *height = h;
    return 1;
}

/* Streaming thread: the sink prerolled on buffer (owned by the sink). */
void preroll_handoff_callback(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer user_data)
{
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    HandoffScope scope(engine);
    TLOG(MSG_DEBUG2, "[%d]--> preroll_handoff_callback\n", engine->id);
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Not realized yet (state is %d), so not delivering video frame\n",
             engine->id, engine_player_state(engine));
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback -->\n", engine->id);
        return;
    }
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Querying video dimensions\n", engine->id);
    GstCaps *caps = pad ? gst_pad_get_current_caps(pad) : NULL;
    gint width = 0, height = 0, format = I420;
    const int usable = engine_read_video_caps(engine, caps, &width, &height, &format);
    if (caps)
        gst_caps_unref(caps);
    if (!usable) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback -->\n", engine->id);
        return;
    }

    g_mutex_lock(&engine->frame_lock);
    engine->pixel_format = format;
    engine->frame_width = width;
    engine->frame_height = height;
    Converter *converter = engine->converter;
    if (converter && get_input_pixel_format(converter) == format && get_output_pixel_format(converter) == INT_SRGB) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Reusing existing %02x->%02x pixel format converter %p\n",
             engine->id, get_input_pixel_format(converter), get_output_pixel_format(converter), (void *)converter);
    } else {
        if (converter) {
            TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Destroying Existing converter\n", engine->id);
            engine_retire_converter_store(engine);
            engine_retire_converter_framebuffer(engine);
            destroy_converter(converter);
            engine->converter = NULL;
            engine->frame_size = 0;
        }
        engine->converter = converter = create_converter(format, INT_SRGB);
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Created new %02x->%02x pixel format converter %p\n",
             engine->id, format, INT_SRGB, (void *)converter);
    }
    if (!converter) {
        g_mutex_unlock(&engine->frame_lock);
        TLOG(MSG_ERROR, "[%d]preroll_handoff_callback: ERROR: no pixel converter, frame dropped\n", engine->id);
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback -->\n", engine->id);
        return;
    }
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Got video dimensions %dx%d\n", engine->id, width, height);
    if (!same_size(converter, width, height)) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: video dimensions have changed (%dx%d), resizing converter\n",
             engine->id, width, height);
        engine_retire_converter_store(engine);
        engine->frame_size = resize_converter(converter, width, height);
    }
    engine->video_width = width;
    engine->video_height = height;
    g_mutex_unlock(&engine->frame_lock);

    send_size_change(engine, width, height);
    engine_set_player_state(engine, PLAYER_PREROLLED);

    g_mutex_lock(&engine->frame_lock);
    GstBuffer *previous = engine->javaSinkPriv.current_frame;
    engine->javaSinkPriv.current_frame = NULL;
    g_mutex_unlock(&engine->frame_lock);
    if (previous) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Releasing ref from frame %p\n", engine->id, (void *)previous);
        gst_buffer_unref(previous);
    }
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Converting First prerolled Frame using converter %p\n",
         engine->id, (void *)converter);
    gboolean post_failed = FALSE;
    deliver_frame(engine, sink, buffer, "preroll_handoff_callback", TRUE, &post_failed);
    if (post_failed)
        TLOG(MSG_ERROR, "[%d]ERROR: preroll_handoff_callback post fail\n", engine->id);
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback -->\n", engine->id);
}

/* Streaming thread: the sink renders buffer (owned by the sink). */
void handoff_callback(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer user_data)
{
    (void)pad;
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    if (engine_player_state(engine) < PLAYER_PREROLLED)
        return;
    gboolean post_failed = FALSE;
    if (!deliver_frame(engine, sink, buffer, "handoff_callback", FALSE, &post_failed))
        return;
    if (post_failed)
        TLOG(MSG_ERROR, "[%d]ERROR: handoff_callback failed to post frame available message\n", engine->id);
    engine_set_player_state(engine, PLAYER_STREAMING);
}

}
