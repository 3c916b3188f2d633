/* The video sink's hand-offs: each prerolled or rendered frame is converted
 * into the engine's converter, becomes the engine's current frame and is
 * announced on the bus (the main loop then tells Java).
 *
 * Every frame is converted with the layout and colours of the caps it came
 * with: the preroll reads them, and a rendered frame whose caps differ from
 * the ones the converter is set up for (a chained stream, a decoder that
 * changed its size) sets the converter up again first and tells Java a new
 * size. A buffer's GstVideoMeta, when it has one, gives its plane offsets
 * and strides.
 *
 * Both callbacks run on the sink's streaming thread. The frame state they
 * share with the main loop and Java threads (current frame, converter with its
 * store and framebuffer, frame_size, the retired lists) is touched only under
 * frame_lock, which is never held across a Java call-back. */
#include <climits>
#include <cstring>

#include <gst/video/video.h>

#include "engine_internal.h"
#include "host_vm.h"

namespace {

/* The raw formats the converter reads as they come (the sink's caps list
 * them, pipeline.cpp), by GStreamer's name. The RGB ones of one pixel size
 * share a code: the frame's layout (GStreamer's component offsets) says
 * where red, green and blue lie; alpha is not read. */
struct ConvertibleFormat {
    const char *name;
    gint code;
};
const ConvertibleFormat kConvertibleFormats[] = {
    {"I420", I420},   {"YV12", YV12},   {"NV12", NV12},   {"NV21", NV21},   {"Y42B", Y42B},
    {"Y444", Y444},   {"YUY2", YUY2},   {"UYVY", UYVY},   {"GRAY8", GRAY8}, {"BGRx", RGB32},
    {"RGBx", RGB32},  {"xRGB", RGB32},  {"xBGR", RGB32},  {"BGRA", RGB32},  {"RGBA", RGB32},
    {"ARGB", RGB32},  {"ABGR", RGB32},  {"RGB", RGB24},   {"BGR", RGB24},   {"I420_10LE", I420_10LE},
    {"P010_10LE", P010_10LE},
};

/* The converter's input code for a format name, or -1. */
gint converter_code_of_format(const gchar *name)
{
    for (const ConvertibleFormat &f : kConvertibleFormats)
        if (name && !strcmp(name, f.name))
            return f.code;
    return -1;
}

/* The engine whose hand-off this streaming thread is running, or NULL. */
thread_local const GstPlayerEngine *handoff_engine = NULL;

/* Marks the hand-off of one engine on this thread for the scope. */
struct HandoffScope {
    explicit HandoffScope(const GstPlayerEngine *engine) : outer(handoff_engine) { handoff_engine = engine; }
    ~HandoffScope() { handoff_engine = outer; }
    const GstPlayerEngine *outer;
};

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

/* Where the planes of buffer lie: its GstVideoMeta's offsets and strides
 * when it has one (a decoder that pads its frames), else the layout of its
 * caps. 0 when the meta describes another format or size than the caps, or
 * a plane has a stride that is not positive; then the frame is dropped
 * rather than read with a geometry that does not match it. */
int frame_layout(const GstVideoInfo *info, GstBuffer *buffer, PlanarFrameLayout *layout)
{
    const GstVideoMeta *meta = gst_buffer_get_video_meta(buffer);
    if (meta && (meta->format != GST_VIDEO_INFO_FORMAT(info) || (gint)meta->width != GST_VIDEO_INFO_WIDTH(info) ||
                 (gint)meta->height != GST_VIDEO_INFO_HEIGHT(info) ||
                 meta->n_planes != GST_VIDEO_INFO_N_PLANES(info)))
        return 0;
    layout->width = GST_VIDEO_INFO_WIDTH(info);
    layout->height = GST_VIDEO_INFO_HEIGHT(info);
    for (guint component = 0; component < 3; component++) {
        const guint plane = GST_VIDEO_INFO_COMP_PLANE(info, component);
        const gint stride = meta ? meta->stride[plane] : GST_VIDEO_INFO_PLANE_STRIDE(info, plane);
        if (plane >= GST_VIDEO_MAX_PLANES || stride <= 0)
            return 0;
        layout->offset[component] =
            (meta ? meta->offset[plane] : GST_VIDEO_INFO_PLANE_OFFSET(info, plane)) + GST_VIDEO_INFO_COMP_POFFSET(info, component);
        layout->stride[component] = (gsize)stride;
    }
    /* GStreamer 1.22 gives P010's V the component offset 1, a byte into its
     * 16-bit U word; V is the word after U. */
    if (GST_VIDEO_INFO_FORMAT(info) == GST_VIDEO_FORMAT_P010_10LE)
        layout->offset[2] = layout->offset[1] + 2;
    return 1;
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
    engine_mutex_lock(&engine->frame_lock);
    Converter *converter = engine->converter;
    PlanarFrameLayout layout;
    if (!converter || !engine->stream_info || !frame_layout(engine->stream_info, buffer, &layout)) {
        engine_mutex_unlock(&engine->frame_lock);
        gst_buffer_unmap(buffer, &map);
        TLOG(MSG_ERROR, "[%d]%s: ERROR: frame of %" G_GSIZE_FORMAT " bytes does not match its stream's layout, frame dropped\n",
             engine->id, caller, map.size);
        return FALSE;
    }
    const gboolean have_store = converter->pixels != NULL;
    JavaSinkPriv *sink_priv = &engine->javaSinkPriv;
    /* While a component converts the decoded frames itself, the store is
     * written only for a view Java holds of it (views see every frame);
     * other readers convert on demand (engine_convert_current). */
    const gboolean convert_now = !sink_priv->paint_from_decoded ||
                                 (engine->store != NULL && frame_store_has_views(engine->store));
    const gboolean fits = planar_frame_fits(&layout, get_input_pixel_format(converter), map.size);
    void *pixels = !have_store                ? NULL
                   : !fits                    ? NULL
                   : convert_now              ? convert_planar_frame(converter, &layout, engine->stream_colours,
                                                                     map.data, map.size)
                                              : converter->pixels;
    if (!pixels && have_store) {
        engine_mutex_unlock(&engine->frame_lock);
        gst_buffer_unmap(buffer, &map);
        TLOG(MSG_ERROR, "[%d]%s: ERROR: frame of %" G_GSIZE_FORMAT " bytes does not hold its %dx%d planes, frame dropped\n",
             engine->id, caller, map.size, layout.width, layout.height);
        return FALSE;
    }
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
    GstBuffer *previous_decoded = sink_priv->decoded.buffer;
    sink_priv->decoded.buffer = pixels ? gst_buffer_ref(buffer) : NULL;
    sink_priv->decoded.layout = layout;
    sink_priv->decoded.colours = engine->stream_colours;
    sink_priv->decoded.format_code = get_input_pixel_format(converter);
    /* The first frame rendered is the prerolled buffer once more: it is the
     * same frame, not a new one. */
    if (previous_decoded != buffer && ++sink_priv->decoded.generation == 0)
        sink_priv->decoded.generation = 1;
    if (convert_now)
        sink_priv->converted = sink_priv->decoded.generation;
    engine_mutex_unlock(&engine->frame_lock);
    gst_buffer_unmap(buffer, &map);
    if (previous)
        gst_buffer_unref(previous);
    if (previous_decoded)
        gst_buffer_unref(previous_decoded);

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

int engine_in_any_handoff(void)
{
    return handoff_engine != NULL;
}

void engine_retire_converter_store(GstPlayerEngine *engine)
{
    Converter *converter = engine->converter;
    if (converter && converter->pixels) {
        FrameStore *store = engine->store;
        if (store == NULL || frame_store_pixels(store) != converter->pixels)
            store = frame_store_take(converter->pixels);
        engine->store = NULL;
        engine->retired_stores = g_slist_prepend(engine->retired_stores, store);
        converter->pixels = NULL;
    }
    /* The agent may have taken the store's frame by address (it copies at
     * paint time): the framebuffer goes with the store, so that a paint
     * never reaches a store that is no longer the converter's. */
    display_retire_framebuffer(&engine->display, converter);
}

GstBuffer *engine_take_decoded_buffer(GstPlayerEngine *engine)
{
    GstBuffer *buffer = engine->javaSinkPriv.decoded.buffer;
    engine->javaSinkPriv.decoded.buffer = NULL;
    return buffer;
}

void engine_convert_current(GstPlayerEngine *engine)
{
    JavaSinkPriv *sink_priv = &engine->javaSinkPriv;
    const DecodedFrame *decoded = &sink_priv->decoded;
    Converter *converter = engine->converter;
    if (decoded->buffer == NULL || sink_priv->converted == decoded->generation || converter == NULL ||
        converter->pixels == NULL || converter->width != decoded->layout.width ||
        converter->height != decoded->layout.height || converter->ipf != decoded->format_code)
        return;
    GstMapInfo map;
    if (!gst_buffer_map(decoded->buffer, &map, GST_MAP_READ))
        return;
    if (convert_planar_frame(converter, &decoded->layout, decoded->colours, map.data, map.size))
        sink_priv->converted = decoded->generation;
    gst_buffer_unmap(decoded->buffer, &map);
}

guint8 *engine_current_frame_data(GstPlayerEngine *engine)
{
    GstBuffer *frame = engine->javaSinkPriv.current_frame;
    GstMapInfo map;
    if (!frame || gst_buffer_n_memory(frame) == 0 || !gst_buffer_map(frame, &map, GST_MAP_READ))
        return NULL;
    guint8 *data = map.data;
    gst_buffer_unmap(frame, &map);
    return data;
}

FrameStore *engine_store_of(GstPlayerEngine *engine, const guint8 *pixels)
{
    Converter *converter = engine->converter;
    if (pixels == NULL)
        return NULL;
    if (converter && converter->pixels == pixels) {
        if (engine->store == NULL)
            engine->store = frame_store_take(converter->pixels);
        return engine->store;
    }
    for (GSList *l = engine->retired_stores; l; l = l->next) {
        FrameStore *store = static_cast<FrameStore *>(l->data);
        if (frame_store_pixels(store) == pixels)
            return store;
    }
    return NULL;
}

void engine_free_retired(GstPlayerEngine *engine, JNIEnv *env)
{
    engine_mutex_lock(&engine->frame_lock);
    /* A paint may still be reading one of them; they wait for a later call. */
    GSList *framebuffers = display_take_retired(&engine->display), *stores = NULL;
    if (engine->display.painting == 0) {
        /* The current frame may still wrap a retired store until the next
         * frame replaces it: that store waits for a later call. */
        guint8 *current = engine_current_frame_data(engine);
        GSList *kept = NULL;
        for (GSList *l = engine->retired_stores; l; l = l->next) {
            FrameStore *store = static_cast<FrameStore *>(l->data);
            if (frame_store_pixels(store) == current)
                kept = g_slist_prepend(kept, store);
            else
                stores = g_slist_prepend(stores, store);
        }
        g_slist_free(engine->retired_stores);
        engine->retired_stores = kept;
    }
    engine_mutex_unlock(&engine->frame_lock);
    display_free_framebuffers(env, framebuffers);
    for (GSList *l = stores; l; l = l->next)
        frame_store_release_engine(static_cast<FrameStore *>(l->data));
    g_slist_free(stores);
}

int engine_colours_for(const GstVideoInfo *info)
{
    int bt601, bt709, bt2020;
    const gboolean full = info->colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    bt601 = full ? COLOURS_BT601_FULL : COLOURS_BT601_LIMITED;
    bt709 = full ? COLOURS_BT709_FULL : COLOURS_BT709_LIMITED;
    bt2020 = full ? COLOURS_BT2020_FULL : COLOURS_BT2020_LIMITED;
    switch (info->colorimetry.matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT601:
    case GST_VIDEO_COLOR_MATRIX_FCC:
        return bt601;
    case GST_VIDEO_COLOR_MATRIX_BT709:
    case GST_VIDEO_COLOR_MATRIX_SMPTE240M:
        return bt709;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
        return bt2020;
    default:
        /* What GStreamer assumes for YUV video of this height when the caps
         * name no colorimetry. */
        return GST_VIDEO_INFO_HEIGHT(info) > 576 ? bt709 : bt601;
    }
}

int engine_read_video_caps(GstPlayerEngine *engine, GstCaps *caps, const char *caller, EngineVideoFormat *format)
{
    const GstStructure *s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : NULL;
    if (!s) {
        TLOG(MSG_ERROR, "[%d]%s: ERROR: frame has no caps, frame dropped\n", engine->id, caller);
        return 0;
    }
    TLOG(MSG_DEBUG2, "[%d]%s: Requesting buffer format\n", engine->id, caller);
    const gchar *name = gst_structure_get_string(s, "format");
    GstCaps *readable = gst_caps_copy(caps);
    const gint code = converter_code_of_format(name);
    if (code >= 0) {
        format->format_code = code;
        TLOG(MSG_DEBUG2, "[%d]%s: Video format is %s\n", engine->id, caller, name);
    } else if (name && !strcmp(name, "IYUV")) {
        format->format_code = I420;
        TLOG(MSG_DEBUG2, "[%d]%s: Video format is I420/IYUV\n", engine->id, caller);
        gst_caps_set_simple(readable, "format", G_TYPE_STRING, "I420", NULL);
    } else {
        /* The value printed is the format's four-character code, 0 when
         * the field is missing. Such frames are read as I420. */
        const gint fourcc = name && strlen(name) == 4 ? (gint)GST_STR_FOURCC(name) : 0;
        TLOG(MSG_DEBUG2, "[%d]%s: ERROR: Unknown gst video format %d, default to YV12\n", engine->id, caller,
             fourcc);
        format->format_code = I420;
        gst_caps_set_simple(readable, "format", G_TYPE_STRING, "I420", NULL);
    }
    gint w = -1, h = -1;
    const gboolean have_w = gst_structure_get_int(s, "width", &w);
    const gboolean have_h = gst_structure_get_int(s, "height", &h);
    const gboolean usable = have_w && have_h && engine_picture_fits(w, h) &&
                            gst_video_info_from_caps(&format->info, readable) &&
                            GST_VIDEO_INFO_SIZE(&format->info) <= (gsize)G_MAXINT32;
    gst_caps_unref(readable);
    if (!usable) {
        TLOG(MSG_ERROR, "[%d]%s: ERROR: unusable video dimensions %dx%d, frame dropped\n", engine->id, caller,
             have_w ? w : -1, have_h ? h : -1);
        return 0;
    }
    format->colours = engine_colours_for(&format->info);
    TLOG(MSG_DEBUG2, "[%d]%s: colours %s, pixel aspect ratio %d:%d\n", engine->id, caller,
         colour_set_name(format->colours), GST_VIDEO_INFO_PAR_N(&format->info), GST_VIDEO_INFO_PAR_D(&format->info));
    return 1;
}

} // extern "C"

namespace {

/* Streaming thread. Takes caps as the stream the frames come in (one more
 * reference), with format when they can be converted or NULL when not; the
 * frames of refused caps are dropped until caps change again. */
void keep_stream_caps(GstPlayerEngine *engine, GstCaps *caps, const EngineVideoFormat *format)
{
    gst_caps_replace(&engine->stream_caps, caps);
    if (!format) {
        if (engine->stream_info)
            gst_video_info_free(engine->stream_info);
        engine->stream_info = NULL;
        return;
    }
    if (!engine->stream_info)
        engine->stream_info = gst_video_info_new();
    *engine->stream_info = format->info;
    engine->stream_colours = format->colours;
}

/* Streaming thread. Sets the engine up for frames of format: the pixel
 * format, the sizes and the pixel aspect ratio, the converter (replaced for
 * another input code, resized for another size). caller names the hand-off
 * in log lines. Returns 1 when there is a converter; *changed tells whether
 * the size or the pixel aspect ratio differs from what Java was told. */
int set_up_converter(GstPlayerEngine *engine, const EngineVideoFormat &format, const char *caller, gboolean *changed)
{
    const gint width = GST_VIDEO_INFO_WIDTH(&format.info), height = GST_VIDEO_INFO_HEIGHT(&format.info);
    gint par_n = GST_VIDEO_INFO_PAR_N(&format.info), par_d = GST_VIDEO_INFO_PAR_D(&format.info);
    if (par_n <= 0 || par_d <= 0)
        par_n = par_d = 1;
    engine_mutex_lock(&engine->frame_lock);
    *changed = engine->video_width != width || engine->video_height != height || engine->par_n != par_n ||
               engine->par_d != par_d;
    engine->pixel_format = format.format_code;
    engine->frame_width = width;
    engine->frame_height = height;
    engine->par_n = par_n;
    engine->par_d = par_d;
    Converter *converter = engine->converter;
    if (converter && get_input_pixel_format(converter) == format.format_code &&
        get_output_pixel_format(converter) == INT_SRGB) {
        TLOG(MSG_DEBUG2, "[%d]%s: Reusing existing %02x->%02x pixel format converter %p\n", engine->id, caller,
             get_input_pixel_format(converter), get_output_pixel_format(converter), (void *)converter);
    } else {
        if (converter) {
            TLOG(MSG_DEBUG2, "[%d]%s: Destroying Existing converter\n", engine->id, caller);
            engine_retire_converter_store(engine);
            destroy_converter(converter);
            engine->converter = NULL;
            engine->frame_size = 0;
        }
        engine->converter = converter = create_converter(format.format_code, INT_SRGB);
        TLOG(MSG_DEBUG2, "[%d]%s: Created new %02x->%02x pixel format converter %p\n", engine->id, caller,
             format.format_code, INT_SRGB, (void *)converter);
    }
    if (!converter) {
        engine_mutex_unlock(&engine->frame_lock);
        TLOG(MSG_ERROR, "[%d]%s: ERROR: no pixel converter, frame dropped\n", engine->id, caller);
        return 0;
    }
    TLOG(MSG_DEBUG2, "[%d]%s: Got video dimensions %dx%d\n", engine->id, caller, width, height);
    if (!same_size(converter, width, height)) {
        TLOG(MSG_DEBUG2, "[%d]%s: video dimensions have changed (%dx%d), resizing converter\n", engine->id, caller,
             width, height);
        engine_retire_converter_store(engine);
        engine->frame_size = resize_converter_any_size(converter, width, height);
    }
    engine->video_width = width;
    engine->video_height = height;
    engine_mutex_unlock(&engine->frame_lock);
    return 1;
}

} // namespace

extern "C" {

/* Streaming thread: the sink prerolled on buffer (owned by the sink). */
void preroll_handoff_callback(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer user_data)
{
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    HandoffScope scope(engine);
    const char *const caller = "preroll_handoff_callback";
    TLOG(MSG_DEBUG2, "[%d]--> preroll_handoff_callback\n", engine->id);
    if (engine_player_state(engine) < PLAYER_REALIZED) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Not realized yet (state is %d), so not delivering video frame\n",
             engine->id, engine_player_state(engine));
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback -->\n", engine->id);
        return;
    }
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Querying video dimensions\n", engine->id);
    GstCaps *caps = pad ? gst_pad_get_current_caps(pad) : NULL;
    EngineVideoFormat format;
    gboolean changed = FALSE;
    const int usable = engine_read_video_caps(engine, caps, caller, &format) &&
                       set_up_converter(engine, format, caller, &changed);
    keep_stream_caps(engine, caps, usable ? &format : NULL);
    if (caps)
        gst_caps_unref(caps);
    if (!usable) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback -->\n", engine->id);
        return;
    }

    send_size_change(engine, GST_VIDEO_INFO_WIDTH(&format.info), GST_VIDEO_INFO_HEIGHT(&format.info));
    engine_set_player_state(engine, PLAYER_PREROLLED);

    engine_mutex_lock(&engine->frame_lock);
    GstBuffer *previous = engine->javaSinkPriv.current_frame;
    engine->javaSinkPriv.current_frame = NULL;
    GstBuffer *previous_decoded = engine_take_decoded_buffer(engine);
    Converter *converter = engine->converter;
    engine_mutex_unlock(&engine->frame_lock);
    if (previous_decoded)
        gst_buffer_unref(previous_decoded);
    if (previous) {
        TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Releasing ref from frame %p\n", engine->id, (void *)previous);
        gst_buffer_unref(previous);
    }
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback: Converting First prerolled Frame using converter %p\n",
         engine->id, (void *)converter);
    gboolean post_failed = FALSE;
    deliver_frame(engine, sink, buffer, caller, TRUE, &post_failed);
    if (post_failed)
        TLOG(MSG_ERROR, "[%d]ERROR: preroll_handoff_callback post fail\n", engine->id);
    TLOG(MSG_DEBUG2, "[%d]preroll_handoff_callback -->\n", engine->id);
}

/* Streaming thread: the sink renders buffer (owned by the sink). The caps
 * are compared by address first: a pad keeps the same caps object from one
 * caps event to the next. */
void handoff_callback(GstElement *sink, GstBuffer *buffer, GstPad *pad, gpointer user_data)
{
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    if (engine_player_state(engine) < PLAYER_PREROLLED)
        return;
    HandoffScope scope(engine);
    const char *const caller = "handoff_callback";
    GstCaps *caps = pad ? gst_pad_get_current_caps(pad) : NULL;
    if (caps && caps != engine->stream_caps) {
        if (engine->stream_caps && gst_caps_is_equal(caps, engine->stream_caps)) {
            gst_caps_replace(&engine->stream_caps, caps);
        } else {
            TLOG(MSG_DEBUG1, "[%d]handoff_callback: the stream's caps changed, setting the converter up again\n",
                 engine->id);
            EngineVideoFormat format;
            gboolean changed = FALSE;
            const int usable = engine_read_video_caps(engine, caps, caller, &format) &&
                               set_up_converter(engine, format, caller, &changed);
            keep_stream_caps(engine, caps, usable ? &format : NULL);
            if (usable && changed)
                send_size_change(engine, GST_VIDEO_INFO_WIDTH(&format.info), GST_VIDEO_INFO_HEIGHT(&format.info));
        }
    }
    if (caps)
        gst_caps_unref(caps);
    if (!engine->stream_info)
        return; /* caps that cannot be converted: refused when they came */
    gboolean post_failed = FALSE;
    if (!deliver_frame(engine, sink, buffer, caller, FALSE, &post_failed))
        return;
    if (post_failed)
        TLOG(MSG_ERROR, "[%d]ERROR: handoff_callback failed to post frame available message\n", engine->id);
    engine_set_player_state(engine, PLAYER_STREAMING);
}

}
