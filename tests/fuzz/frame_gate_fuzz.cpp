// Fuzz target: the engine's gate for stream frames, through the video
// sink's two hand-offs. Caps (format, size, colorimetry and pixel aspect
// ratio of any value, or a caps string with values of the input's own) reach the
// preroll hand-off on a pad, followed by frames of any size, with or
// without a GstVideoMeta of any offsets and strides, and by caps changes in
// the middle of the stream (the plain hand-off's path). Whatever comes, no
// byte outside a frame is read and none outside the pixel store written
// (AddressSanitizer watches both); a frame that does not fit is dropped.
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine_internal.h"
#include "fuzz_input.h"
#include "tessel_log.h"

namespace {

// Any side, mostly small.
gint side(FuzzInput &in)
{
    return in.flag() ? (gint)in.number(-2, 130) : in.any_int32();
}

const char *const formats[] = {"I420", "YV12", "IYUV", "NV12", "RGBx", "Y444", "", "I42"};
const char *const colorimetries[] = {"bt601", "bt709", "bt2020", "1:4:0:0", "2:3:0:0", "0:0:0:0", "sRGB", "x"};

const char *const fields[] = {"format", "width", "height", "framerate", "pixel-aspect-ratio", "colorimetry",
                              "chroma-site", "interlace-mode", "views", "multiview-mode"};

/* A caps string of known fields with values of the input's own. Its field
 * names come from the list only: every new name would be a quark for ever,
 * and GLib abandons its quark blocks as they fill, which LeakSanitizer
 * reports. */
GstCaps *fuzz_caps_text(FuzzInput &in)
{
    static const char alphabet[] = "0123456789-/:.() abcdefgilmnoprstuvwxIYUV";
    std::string text = "video/x-raw";
    const int n = (int)in.number(0, 6);
    for (int i = 0; i < n; i++) {
        text += std::string(",") + fields[in.number(0, 9)] + "=";
        const int length = (int)in.number(0, 12);
        for (int k = 0; k < length; k++)
            text += alphabet[in.number(0, sizeof alphabet - 2)];
    }
    return gst_caps_from_string(text.c_str());
}

GstCaps *fuzz_caps(FuzzInput &in)
{
    if (in.number(0, 7) == 0)
        return fuzz_caps_text(in);
    GstCaps *caps = gst_caps_new_empty_simple("video/x-raw");
    if (in.number(0, 7) != 0)
        gst_caps_set_simple(caps, "format", G_TYPE_STRING, formats[in.number(0, 7)], NULL);
    if (in.number(0, 15) != 0)
        gst_caps_set_simple(caps, "width", G_TYPE_INT, side(in), NULL);
    else
        gst_caps_set_simple(caps, "width", G_TYPE_STRING, "wide", NULL);
    if (in.number(0, 15) != 0)
        gst_caps_set_simple(caps, "height", G_TYPE_INT, side(in), NULL);
    if (in.flag())
        gst_caps_set_simple(caps, "colorimetry", G_TYPE_STRING, colorimetries[in.number(0, 7)], NULL);
    if (in.flag())
        gst_caps_set_simple(caps, "pixel-aspect-ratio", GST_TYPE_FRACTION, (gint)in.number(-4, 1 << 20),
                            (gint)in.number(1, 1 << 20), NULL);
    if (in.flag())
        gst_caps_set_simple(caps, "chroma-site", G_TYPE_STRING, in.flag() ? "jpeg" : "mpeg2", NULL);
    return caps;
}

// A value near natural, or anything.
gint64 near(FuzzInput &in, gint64 natural)
{
    switch (in.number(0, 3)) {
    case 0:
        return natural;
    case 1:
        return natural + in.number(-16, 16);
    default:
        return in.number(-(1 << 20), 1 << 20);
    }
}

const gsize max_frame_bytes = 1 << 20;

// A frame for caps: about the size they call for, or any size; sometimes
// with a video meta that places the planes anywhere.
GstBuffer *fuzz_buffer(FuzzInput &in, GstCaps *caps)
{
    GstVideoInfo info;
    const bool have_info = caps && gst_caps_is_fixed(caps) && gst_video_info_from_caps(&info, caps);
    gint64 size = near(in, have_info ? (gint64)GST_VIDEO_INFO_SIZE(&info) : 0);
    if (size < 0 || (gsize)size > max_frame_bytes)
        size = in.number(0, 4096);
    GstBuffer *buffer = gst_buffer_new_allocate(NULL, (gsize)size, NULL);
    GstMapInfo map;
    if (size > 0 && gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        const size_t given = in.bytes(map.data, map.size);
        memset(map.data + given, 0x80, map.size - given);
        gst_buffer_unmap(buffer, &map);
    }
    if (in.flag()) {
        const guint planes = (guint)in.number(1, GST_VIDEO_MAX_PLANES);
        gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
        gint strides[GST_VIDEO_MAX_PLANES] = {0};
        for (guint p = 0; p < planes; p++) {
            const bool known = have_info && p < GST_VIDEO_INFO_N_PLANES(&info);
            offsets[p] = (gsize)near(in, known ? (gint64)GST_VIDEO_INFO_PLANE_OFFSET(&info, p) : 0);
            strides[p] = (gint)near(in, known ? GST_VIDEO_INFO_PLANE_STRIDE(&info, p) : 0);
        }
        const GstVideoFormat format = have_info && in.flag() ? GST_VIDEO_INFO_FORMAT(&info)
                                                             : (GstVideoFormat)in.number(0, 30);
        const guint width = have_info && in.flag() ? GST_VIDEO_INFO_WIDTH(&info) : (guint)in.number(0, 200);
        const guint height = have_info && in.flag() ? GST_VIDEO_INFO_HEIGHT(&info) : (guint)in.number(0, 200);
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format, width, height, planes, offsets,
                                       strides);
    }
    return buffer;
}

void set_caps(GstPad *pad, GstCaps *caps)
{
    GstEvent *event = gst_event_new_caps(caps);
    gst_pad_store_sticky_event(pad, event);
    gst_event_unref(event);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        current_msg_level = -1; // the log would only slow the runs down
        GstPlayerInit(nullptr);
        return true;
    }();
    (void)started;

    FuzzInput in(data, size);
    GstPlayerEngine *engine = nullptr;
    if (!GstPlayerCreate(&engine))
        return 0;
    engine_set_player_state(engine, PLAYER_REALIZED);
    GstPad *pad = gst_pad_new("sink", GST_PAD_SINK);
    gst_pad_set_active(pad, TRUE);
    GstCaps *caps = nullptr;
    for (int step = 0; step < 4 && (step == 0 || in.remaining() > 0); step++) {
        if (step == 0 || in.number(0, 3) == 0) {
            if (caps)
                gst_caps_unref(caps);
            caps = fuzz_caps(in);
            if (caps && gst_caps_is_fixed(caps))
                set_caps(pad, caps);
        }
        GstBuffer *buffer = fuzz_buffer(in, caps);
        if (step == 0 || in.number(0, 3) == 0)
            preroll_handoff_callback(nullptr, buffer, pad, engine);
        else
            handoff_callback(nullptr, buffer, pad, engine);
        gst_buffer_unref(buffer);
    }
    if (caps)
        gst_caps_unref(caps);
    gst_pad_set_active(pad, FALSE);
    gst_object_unref(pad);
    GstPlayerRelease(&engine);
    return 0;
}
