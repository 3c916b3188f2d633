/* What Java learns about the open media besides frames: the pipeline's
 * settled states, its first error (message and debug text), the end of each
 * play-through once, and the media information (tags, codecs, picture
 * format, duration, seekability, stream counts).
 *
 * Threads: the bus sync handler runs on whichever thread posts a message;
 * the notifications run on the main-loop thread (an error found by open on
 * the Java thread that opens); the media information is read by Java
 * threads. */
#include <string.h>

#include "engine_internal.h"

namespace {

/* playbin's "flags" bit for subtitles (GstPlayFlags is not public). */
const guint PLAY_FLAG_TEXT = 1u << 2;

void add_pair(GPtrArray *pairs, const char *name, gchar *value)
{
    g_ptr_array_add(pairs, g_strdup(name));
    g_ptr_array_add(pairs, value);
}

/* One tag's values as text: strings as they are, others serialized,
 * samples and buffers (cover images) only described; several values joined
 * with ", ". */
gchar *tag_text(const GstTagList *tags, const gchar *tag)
{
    GString *text = g_string_new(NULL);
    const guint n = gst_tag_list_get_tag_size(tags, tag);
    for (guint i = 0; i < n; i++) {
        const GValue *value = gst_tag_list_get_value_index(tags, tag, i);
        gchar *one = NULL;
        if (G_VALUE_HOLDS_STRING(value)) {
            one = g_value_dup_string(value);
        } else if (G_VALUE_HOLDS(value, GST_TYPE_SAMPLE)) {
            GstBuffer *buffer = gst_sample_get_buffer(GST_SAMPLE(g_value_get_boxed(value)));
            one = g_strdup_printf("(%" G_GSIZE_FORMAT " bytes)", buffer ? gst_buffer_get_size(buffer) : 0);
        } else if (G_VALUE_HOLDS(value, GST_TYPE_BUFFER)) {
            one = g_strdup_printf("(%" G_GSIZE_FORMAT " bytes)", gst_buffer_get_size(GST_BUFFER(g_value_get_boxed(value))));
        } else {
            one = gst_value_serialize(value);
        }
        if (one) {
            if (text->len)
                g_string_append(text, ", ");
            g_string_append(text, one);
            g_free(one);
        }
    }
    return g_string_free(text, FALSE);
}

void add_tags(GPtrArray *pairs, const GstTagList *tags)
{
    const gint n = gst_tag_list_n_tags(tags);
    for (gint i = 0; i < n; i++) {
        const gchar *tag = gst_tag_list_nth_tag_name(tags, i);
        gchar *name = g_strconcat("tag:", tag, NULL);
        g_ptr_array_add(pairs, name);
        g_ptr_array_add(pairs, tag_text(tags, tag));
    }
}

/* The largest attached picture a pair carries (bytes). */
const gsize COVER_ART_LIMIT = 16u << 20;

/* The media's attached picture (the image tag's first sample, else the
 * preview image's) as "cover-art", its bytes in base64 (the pairs are
 * strings); nothing without one or beyond COVER_ART_LIMIT. */
void add_cover_art(GPtrArray *pairs, const GstTagList *tags)
{
    GstSample *sample = NULL;
    if (!gst_tag_list_get_sample(tags, GST_TAG_IMAGE, &sample) &&
        !gst_tag_list_get_sample(tags, GST_TAG_PREVIEW_IMAGE, &sample))
        return;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_get_size(buffer) <= COVER_ART_LIMIT && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        add_pair(pairs, "cover-art", g_base64_encode(map.data, map.size));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
}

/* The tags of playbin's current stream of a kind ("video", "audio"), or
 * NULL. */
GstTagList *current_stream_tags(GstElement *pipeline, const char *kind)
{
    gchar *current_property = g_strconcat("current-", kind, NULL);
    gchar *signal = g_strconcat("get-", kind, "-tags", NULL);
    gint current = -1;
    g_object_get(pipeline, current_property, &current, NULL);
    GstTagList *tags = NULL;
    if (current >= 0)
        g_signal_emit_by_name(pipeline, signal, current, &tags);
    g_free(current_property);
    g_free(signal);
    return tags;
}

/* The current caps of pad (NULL for none or no pad), whose reference the
 * call takes. */
GstCaps *take_current_caps(GstPad *pad)
{
    GstCaps *caps = pad ? gst_pad_get_current_caps(pad) : NULL;
    if (pad)
        gst_object_unref(pad);
    return caps;
}

/* The format and the interlacing of the video stream being played as its
 * decoder delivers it (before playbin's deinterlacer, which weaves
 * interlaced pictures into progressive ones): the caps of playbin's pad for
 * the current video stream. Nothing without video. */
void add_decoded_format(GPtrArray *pairs, GstElement *pipeline)
{
    gint current = -1;
    g_object_get(pipeline, "current-video", &current, NULL);
    GstPad *pad = NULL;
    g_signal_emit_by_name(pipeline, "get-video-pad", current < 0 ? 0 : current, &pad);
    GstCaps *caps = take_current_caps(pad);
    if (!caps)
        return;
    const GstStructure *s = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : NULL;
    const gchar *format = s ? gst_structure_get_string(s, "format") : NULL;
    const gchar *interlace = s ? gst_structure_get_string(s, "interlace-mode") : NULL;
    if (format)
        add_pair(pairs, "video-format", g_strdup(format));
    /* Progressive when the caps do not say. */
    add_pair(pairs, "interlaced", g_strdup(interlace && strcmp(interlace, "progressive") != 0 ? "1" : "0"));
    gst_caps_unref(caps);
}

/* Size, pixel aspect ratio and frame rate of the frames that reach the video
 * sink. */
void add_picture_format(GPtrArray *pairs, GstElement *pipeline)
{
    GstElement *bin = NULL;
    g_object_get(pipeline, "video-sink", &bin, NULL);
    if (!bin)
        return;
    GstElement *sink = GST_IS_BIN(bin) ? gst_bin_get_by_name(GST_BIN(bin), "javavideosink")
                                       : GST_ELEMENT(gst_object_ref(bin));
    gst_object_unref(bin);
    if (!sink)
        return;
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_object_unref(sink);
    GstCaps *caps = take_current_caps(pad);
    if (!caps)
        return;
    const GstStructure *s = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : NULL;
    gint width = 0, height = 0, par_n = 1, par_d = 1, fps_n = 0, fps_d = 1;
    if (s) {
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
        if (!gst_structure_get_fraction(s, "pixel-aspect-ratio", &par_n, &par_d) || par_n <= 0 || par_d <= 0) {
            par_n = 1;
            par_d = 1;
        }
        if (!gst_structure_get_fraction(s, "framerate", &fps_n, &fps_d) || fps_n < 0 || fps_d <= 0) {
            fps_n = 0;
            fps_d = 1;
        }
    }
    gst_caps_unref(caps);
    add_pair(pairs, "width", g_strdup_printf("%d", width));
    add_pair(pairs, "height", g_strdup_printf("%d", height));
    add_pair(pairs, "par-n", g_strdup_printf("%d", par_n));
    add_pair(pairs, "par-d", g_strdup_printf("%d", par_d));
    gchar number[G_ASCII_DTOSTR_BUF_SIZE];
    add_pair(pairs, "frame-rate", g_strdup(g_ascii_dtostr(number, sizeof number, (double)fps_n / fps_d)));
}

} // namespace

extern "C" {

void engine_forget_media_facts(GstPlayerEngine *engine)
{
    g_atomic_int_set(&engine->error_posted, 0);
    engine->error_reported = 0;
    g_atomic_int_set(&engine->eos_reported, 0);
    g_atomic_int_set(&engine->ranges_refused, 0);
    g_atomic_int_set(&engine->pending_play, 0);
    ENGINE_STORE(engine->pending_seek, (gint64)-1);
    engine_mutex_lock(&engine->info_lock);
    GstTagList *tags = engine->tags;
    engine->tags = NULL;
    engine_mutex_unlock(&engine->info_lock);
    if (tags)
        gst_tag_list_unref(tags);
}

/* True when an HTTP response's headers offer byte ranges ("Accept-Ranges:
 * bytes", any case). A server that does not say so is taken at its word:
 * its source would fail the whole pipeline on the first seek. */
static gboolean offers_byte_ranges(const GstStructure *response)
{
    const gint n = gst_structure_n_fields(response);
    for (gint i = 0; i < n; i++) {
        const gchar *name = gst_structure_nth_field_name(response, i);
        if (g_ascii_strcasecmp(name, "Accept-Ranges") != 0)
            continue;
        const GValue *value = gst_structure_get_value(response, name);
        return G_VALUE_HOLDS_STRING(value) && g_value_get_string(value) &&
               strstr(g_value_get_string(value), "bytes") != NULL;
    }
    return FALSE;
}

/* True when an HTTP response is a playlist or manifest of adaptive
 * streaming (HLS, DASH, Smooth Streaming): its demuxer seeks by fetching
 * other fragments, not by byte ranges of this response. */
static gboolean is_streaming_manifest(const GstStructure *response)
{
    const gint n = gst_structure_n_fields(response);
    for (gint i = 0; i < n; i++) {
        const gchar *name = gst_structure_nth_field_name(response, i);
        if (g_ascii_strcasecmp(name, "Content-Type") != 0)
            continue;
        const GValue *value = gst_structure_get_value(response, name);
        if (!G_VALUE_HOLDS_STRING(value) || !g_value_get_string(value))
            return FALSE;
        gchar *type = g_ascii_strdown(g_value_get_string(value), -1);
        const gboolean manifest = strstr(type, "mpegurl") != NULL || strstr(type, "dash+xml") != NULL ||
                                  strstr(type, "vnd.ms-sstr") != NULL;
        g_free(type);
        return manifest;
    }
    return FALSE;
}

/* Marks playbin's own source (source-setup), whose server's answer decides
 * whether the media can seek; sources inside an adaptive demuxer do not. */
static const char TOP_SOURCE_KEY[] = "tessel-top-source";

/* Any thread, synchronously as a message is posted: notes an error before
 * the main loop (which may be busy or not running) gets to it, and whether
 * an HTTP source's server takes byte ranges (its "http-headers" message
 * comes before the preroll completes). */
static GstBusSyncReply note_error(GstBus *bus, GstMessage *message, gpointer user_data)
{
    (void)bus;
    GstPlayerEngine *engine = static_cast<GstPlayerEngine *>(user_data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        g_atomic_int_set(&engine->error_posted, 1);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT &&
               gst_message_has_name(message, "http-headers") && GST_MESSAGE_SRC(message) &&
               g_object_get_data(G_OBJECT(GST_MESSAGE_SRC(message)), TOP_SOURCE_KEY)) {
        const GstStructure *headers = gst_message_get_structure(message);
        const GstStructure *response = NULL;
        if (gst_structure_has_field_typed(headers, "response-headers", GST_TYPE_STRUCTURE))
            response = gst_value_get_structure(gst_structure_get_value(headers, "response-headers"));
        if (!response || (!offers_byte_ranges(response) && !is_streaming_manifest(response))) {
            g_atomic_int_set(&engine->ranges_refused, 1);
            TLOG(MSG_DEBUG1, "[%d]GstPlayer: the HTTP server offers no byte ranges: the media cannot seek\n",
                 engine->id);
        }
    }
    return GST_BUS_PASS;
}

int engine_cannot_seek(const GstPlayerEngine *engine)
{
    return g_atomic_int_get(&engine->ranges_refused);
}

/* Streaming thread, after the source answered a seeking query: a source
 * whose server offers no byte ranges says so, so that a demuxer does not
 * seek in it (looking for the duration at the end of the file), which
 * would fail the pipeline. */
static GstPadProbeReturn answer_not_seekable(GstPad *pad, GstPadProbeInfo *info, gpointer user_data)
{
    (void)pad;
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (query && GST_QUERY_TYPE(query) == GST_QUERY_SEEKING &&
        engine_cannot_seek(static_cast<GstPlayerEngine *>(user_data))) {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_seeking(query, &format, NULL, NULL, NULL);
        gst_query_set_seeking(query, format, FALSE, 0, -1);
    }
    return GST_PAD_PROBE_OK;
}

/* playbin's source-setup, on the thread that loads the media. */
static void watch_source(GstElement *pipeline, GstElement *source, gpointer user_data)
{
    (void)pipeline;
    g_object_set_data(G_OBJECT(source), TOP_SOURCE_KEY, GINT_TO_POINTER(1));
    GstPad *pad = gst_element_get_static_pad(source, "src");
    if (!pad)
        return;
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      answer_not_seekable, user_data, NULL);
    gst_object_unref(pad);
}

void engine_watch_for_errors(GstPlayerEngine *engine, GstElement *pipeline)
{
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(bus, note_error, engine, NULL);
    gst_object_unref(bus);
    g_signal_connect(pipeline, "source-setup", G_CALLBACK(watch_source), engine);
}

void engine_stop_watching_for_errors(GstElement *pipeline)
{
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(bus, NULL, NULL, NULL);
    gst_object_unref(bus);
}

int engine_pipeline_failed(const GstPlayerEngine *engine)
{
    return g_atomic_int_get(&engine->error_posted);
}

void engine_report_error(GstPlayerEngine *engine, JNIEnv *env, GstMessage *message)
{
    GError *error = NULL;
    gchar *debug = NULL;
    gst_message_parse_error(message, &error, &debug);
    const char *text = error && error->message ? error->message : "(unknown)";
    g_atomic_int_set(&engine->error_posted, 1);
    if (engine->error_reported) {
        /* One failure often posts several errors (each element that gives
         * up); Java hears the first. */
        TLOG(MSG_DEBUG1, "[%d]GstPlayer.bus_callback(handle %p): Error: %s\n", engine->id, (void *)engine, text);
    } else {
        engine->error_reported = 1;
        TLOG(MSG_ERROR, "[%d]GstPlayer.bus_callback(handle %p): Error: %s\n", engine->id, (void *)engine, text);
        if (env) {
            jstring jtext = GstPlayerNewJavaString(env, text);
            jstring jdebug = GstPlayerNewJavaString(env, debug);
            if (env->ExceptionCheck())
                env->ExceptionClear(); /* out of memory: the texts go as null */
            if (!GstPlayerCallHandler(engine, env, "sendError", "(ILjava/lang/String;Ljava/lang/String;)V",
                                      jtext, jdebug))
                TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendError get_handler_method_id fail\n", engine->id);
            if (jtext)
                env->DeleteLocalRef(jtext);
            if (jdebug)
                env->DeleteLocalRef(jdebug);
        }
    }
    if (error)
        g_error_free(error);
    g_free(debug);
}

void engine_send_state(GstPlayerEngine *engine, JNIEnv *env, GstState state)
{
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSendStateChange: pipeline is %s\n", engine->id, gst_element_state_get_name(state));
    if (!GstPlayerCallHandler(engine, env, "sendStateChange", "(II)V", (jint)state))
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendStateChange get_handler_method_id fail\n", engine->id);
}

void engine_send_media_info_changed(GstPlayerEngine *engine, JNIEnv *env)
{
    if (!GstPlayerCallHandler(engine, env, "sendMediaInfoChanged", "(I)V"))
        TLOG(MSG_ERROR, "[%d]ERROR: GstPlayerSendMediaInfoChanged get_handler_method_id fail\n", engine->id);
}

void engine_note_tags(GstPlayerEngine *engine, const GstTagList *tags)
{
    engine_mutex_lock(&engine->info_lock);
    if (!engine->tags)
        engine->tags = gst_tag_list_new_empty();
    gst_tag_list_insert(engine->tags, tags, GST_TAG_MERGE_REPLACE);
    engine_mutex_unlock(&engine->info_lock);
}

GPtrArray *GstPlayerGetMediaInfo(GstPlayerEngine *engine)
{
    GPtrArray *pairs = g_ptr_array_new_with_free_func(g_free);
    if (!engine_is_complete(engine))
        return pairs;
    GstElement *pipeline = engine_pipeline(engine);
    add_picture_format(pairs, pipeline);
    add_decoded_format(pairs, pipeline);
    gint64 duration = -1;
    gboolean seekable = FALSE;
    {
        SeekQueryLock querying(engine);
        if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration < 0)
            duration = -1;
        GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
        if (gst_element_query(pipeline, query))
            gst_query_parse_seeking(query, NULL, &seekable, NULL, NULL);
        gst_query_unref(query);
    }
    if (engine_cannot_seek(engine))
        seekable = FALSE;
    add_pair(pairs, "duration", g_strdup_printf("%" G_GINT64_FORMAT, duration));
    add_pair(pairs, "seekable", g_strdup(seekable ? "1" : "0"));
    gint n_video = 0, n_audio = 0, n_text = 0;
    g_object_get(pipeline, "n-video", &n_video, "n-audio", &n_audio, "n-text", &n_text, NULL);
    add_pair(pairs, "n-video", g_strdup_printf("%d", n_video));
    add_pair(pairs, "n-audio", g_strdup_printf("%d", n_audio));
    add_pair(pairs, "n-text", g_strdup_printf("%d", n_text));

    /* The bus's tags, then those of the streams being played, which name
     * the codecs of the current streams after a track change. */
    GstTagList *all = NULL;
    engine_mutex_lock(&engine->info_lock);
    all = engine->tags ? gst_tag_list_copy(engine->tags) : gst_tag_list_new_empty();
    engine_mutex_unlock(&engine->info_lock);
    const char *kinds[] = {"video", "audio"};
    for (const char *kind : kinds) {
        GstTagList *stream = current_stream_tags(pipeline, kind);
        if (stream) {
            gst_tag_list_insert(all, stream, GST_TAG_MERGE_REPLACE);
            gst_tag_list_unref(stream);
        }
    }
    add_tags(pairs, all);
    add_cover_art(pairs, all);
    gst_tag_list_unref(all);
    return pairs;
}

int GstPlayerIsMainLoopRunning(GstPlayerEngine *engine)
{
    return engine && engine->impl && engine_loop(engine) && g_main_loop_is_running(engine_loop(engine));
}

/* Java thread. */
int GstPlayerSetAudioTrack(GstPlayerEngine *engine, gint index)
{
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerSetAudioTrack", 0);
    gint n = 0;
    g_object_get(engine_pipeline(engine), "n-audio", &n, NULL);
    if (index < 0 || index >= n) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetAudioTrack: ERROR: no audio track %d (the media has %d)\n", engine->id,
             index, n);
        return 0;
    }
    g_object_set(engine_pipeline(engine), "current-audio", index, NULL);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetAudioTrack: playing audio track %d\n", engine->id, index);
    return 1;
}

/* Java thread. -1 turns subtitles off; a track index turns them on. */
int GstPlayerSetSubtitleTrack(GstPlayerEngine *engine, gint index)
{
    ENGINE_CHECK_OR_RETURN(engine, "GstPlayerSetSubtitleTrack", 0);
    GstElement *pipeline = engine_pipeline(engine);
    gint n = 0;
    guint flags = 0;
    g_object_get(pipeline, "n-text", &n, "flags", &flags, NULL);
    if (index == -1) {
        g_object_set(pipeline, "flags", flags & ~PLAY_FLAG_TEXT, NULL);
        TLOG(MSG_DEBUG1, "[%d]GstPlayerSetSubtitleTrack: subtitles off\n", engine->id);
        return 1;
    }
    if (index < 0 || index >= n) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetSubtitleTrack: ERROR: no subtitle track %d (the media has %d)\n",
             engine->id, index, n);
        return 0;
    }
    g_object_set(pipeline, "flags", flags | PLAY_FLAG_TEXT, "current-text", index, NULL);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetSubtitleTrack: showing subtitle track %d\n", engine->id, index);
    return 1;
}

/* Java thread. playbin takes a subtitle URI only when it loads its media:
 * the open media is loaded again from READY, and once it prerolled the bus
 * watch seeks back to the position and resumes playing if it was.
 * Subtitles come from local files only (file: URIs): the reload's preroll
 * and every later frame wait for the subtitle stream, so a network source
 * that stalls would hold the picture for as long as it stalls, with no
 * error to tell of it. */
int GstPlayerSetSubtitleUri(GstPlayerEngine *engine, const char *uri)
{
    if (!engine || !engine->impl) {
        TLOG(MSG_ERROR, "GstPlayerSetSubtitleUri: ERROR: Bad GstPlayerEngine Values (handle %p)\n", (void *)engine);
        return 0;
    }
    if (uri && !gst_uri_is_valid(uri)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetSubtitleUri: ERROR: not a URI: \"%s\"\n", engine->id, uri);
        return 0;
    }
    if (uri && !gst_uri_has_protocol(uri, "file")) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetSubtitleUri: ERROR: subtitles are read from local files only: \"%s\"\n",
             engine->id, uri);
        return 0;
    }
    engine_mutex_lock(&engine->info_lock);
    g_free(engine->suburi);
    engine->suburi = g_strdup(uri);
    engine_mutex_unlock(&engine->info_lock);
    GstElement *pipeline = engine_pipeline(engine);
    if (!pipeline)
        return 1; /* applied by the next open */
    if (engine_pipeline_failed(engine)) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetSubtitleUri: ERROR: the pipeline failed\n", engine->id);
        return 0;
    }
    gint64 position = engine_cached_position(engine->impl);
    GstPlayerGetMediaTime(engine, &position);
    gchar *current = NULL;
    g_object_get(pipeline, "current-uri", &current, NULL);
    if (!current)
        g_object_get(pipeline, "uri", &current, NULL);
    const gboolean playing = engine_state(engine) == GST_STATE_PLAYING;
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetSubtitleUri: reloading \"%s\" with subtitles \"%s\" at %" G_GINT64_FORMAT "\n",
         engine->id, current ? current : "", uri ? uri : "", position);
    gst_element_set_state(pipeline, GST_STATE_READY);
    guint flags = 0;
    g_object_get(pipeline, "flags", &flags, NULL);
    g_object_set(pipeline, "uri", current, "suburi", uri, "flags", uri ? flags | PLAY_FLAG_TEXT : flags, NULL);
    g_free(current);
    /* Seek back also to 0: the preroll of the reload may show a frame from
     * before the subtitle stream was linked, the seek's one has the text. */
    ENGINE_STORE(engine->pending_seek, position > 0 ? position : (gint64)0);
    g_atomic_int_set(&engine->pending_play, playing ? 1 : 0);
    engine_set_state(engine, GST_STATE_PAUSED);
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        TLOG(MSG_ERROR, "[%d]GstPlayerSetSubtitleUri: ERROR: the media did not load again\n", engine->id);
        return 0;
    }
    return 1;
}

/* Main-loop thread, on the pipeline's ASYNC_DONE: the steps left of a
 * reload (GstPlayerSetSubtitleUri). */
void engine_finish_reload(GstPlayerEngine *engine)
{
    const gint64 seek_to = ENGINE_LOAD(engine->pending_seek);
    if (seek_to >= 0) {
        ENGINE_STORE(engine->pending_seek, (gint64)-1);
        SeekQueryLock seeking(engine);
        if (gst_element_seek(engine_pipeline(engine), engine_rate(engine), GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                             GST_SEEK_TYPE_SET, seek_to, GST_SEEK_TYPE_NONE, -1))
            return; /* playing resumes on the seek's own ASYNC_DONE */
    }
    if (g_atomic_int_compare_and_exchange(&engine->pending_play, 1, 0)) {
        if (gst_element_set_state(engine_pipeline(engine), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
            engine_set_state(engine, GST_STATE_PLAYING);
    }
}

/* Java thread. Also kept for the next open. */
int GstPlayerSetMute(GstPlayerEngine *engine, int mute)
{
    if (!engine || !engine->impl)
        return 0;
    g_atomic_int_set(&engine->muted, mute ? 1 : 0);
    GstElement *pipeline = engine_pipeline(engine);
    if (pipeline)
        g_object_set(pipeline, "mute", (gboolean)(mute != 0), NULL);
    TLOG(MSG_DEBUG1, "[%d]GstPlayerSetMute: %s\n", engine->id, mute ? "muted" : "not muted");
    return 1;
}

int GstPlayerGetMute(GstPlayerEngine *engine)
{
    if (!engine || !engine->impl)
        return 0;
    GstElement *pipeline = engine_pipeline(engine);
    if (!pipeline)
        return g_atomic_int_get(&engine->muted);
    gboolean mute = FALSE;
    g_object_get(pipeline, "mute", &mute, NULL);
    return mute ? 1 : 0;
}

}
