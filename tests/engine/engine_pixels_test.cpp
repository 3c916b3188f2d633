// Pixels of real streams through the engine: each stream's colour matrix and
// range (stated in its caps or left to GStreamer's defaults), its pixel
// aspect ratio, odd sizes, and a size change inside a stream. Every frame is
// compared with a reference computed from the colour formulas (not from the
// library's tables) on the YUV samples that GStreamer itself decodes from
// the same clip.
#include <gtest/gtest.h>
#include <gst/base/gstbasetransform.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine_internal.h"
#include "engine_test_support.h"
#include "fake_jni.h"
#include "yuv_reference.h"

namespace {

// How far a channel may be from GStreamer's own conversion: the converter
// truncates its terms and floors their sum (up to two levels below a
// rounded result), and the BT.601 limited-range set keeps its historic
// three-decimal coefficients; I420 through the same path is 5 levels off at
// most on the SMPTE bars, as are NV12 and NV21.
constexpr int kFewLevels = 5;

// One decoded frame as tightly packed components: three of YUV 4:2:0, or
// one of 4-byte RGB pixels.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v; // chroma ceil(w / 2) x ceil(h / 2)
    std::vector<uint8_t> rgb;     // width * 4 bytes a row, for RGB formats
};

// Appends the rows of component c (w samples, each pstride bytes apart).
void append_component(std::vector<uint8_t> &out, const GstVideoFrame &frame, int c, int w, int h)
{
    const uint8_t *data = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
    const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c), pstride = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, c);
    for (int r = 0; r < h; r++)
        for (int x = 0; x < w; x++)
            out.push_back(data[(size_t)r * stride + (size_t)x * pstride]);
}

Picture picture_of(GstBuffer *buffer, GstCaps *caps)
{
    Picture p;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, caps) || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return p;
    p.width = GST_VIDEO_INFO_WIDTH(&info);
    p.height = GST_VIDEO_INFO_HEIGHT(&info);
    if (GST_VIDEO_INFO_IS_RGB(&info)) {
        const uint8_t *data = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        for (int r = 0; r < p.height; r++) {
            const uint8_t *row = data + (size_t)r * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            p.rgb.insert(p.rgb.end(), row, row + (size_t)p.width * 4);
        }
    } else {
        for (int c = 0; c < 3; c++)
            append_component(c == 0 ? p.y : c == 1 ? p.u : p.v, frame, c, c ? (p.width + 1) / 2 : p.width,
                             c ? (p.height + 1) / 2 : p.height);
    }
    gst_video_frame_unmap(&frame);
    return p;
}

// The raw formats the engine's sink takes as they come.
const char kSinkFormats[] = "video/x-raw(memory:SystemMemory),format={I420,YV12,NV12,NV21}";

// The first frame of every size that plain playbin decodes from uri, through
// front (by default a filter to the formats the engine's sink accepts).
std::map<std::pair<int, int>, Picture> decoded_pictures(const std::string &uri,
                                                        const std::string &front = std::string("capsfilter caps=") +
                                                                                   kSinkFormats)
{
    struct Collected {
        std::mutex mutex;
        std::map<std::pair<int, int>, Picture> pictures;
    } collected;
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    GstElement *bin =
        gst_parse_bin_from_description((front + " ! fakesink name=s sync=false signal-handoffs=true").c_str(), TRUE, nullptr);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "s");
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *pad, gpointer data) {
                         auto *c = static_cast<Collected *>(data);
                         GstCaps *caps = gst_pad_get_current_caps(pad);
                         Picture p = picture_of(buffer, caps);
                         gst_caps_unref(caps);
                         std::lock_guard<std::mutex> guard(c->mutex);
                         c->pictures.emplace(std::make_pair(p.width, p.height), p);
                     }),
                     &collected);
    gst_object_unref(sink);
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", bin, "audio-sink",
                 gst_element_factory_make("fakesink", nullptr), NULL);
    collected.mutex.lock(); // publishes the empty map to the streaming threads
    collected.mutex.unlock();
    const std::string why = play_to_end(playbin, 120);
    EXPECT_TRUE(why.empty()) << "decoding " << uri << ": " << why;
    gst_object_unref(playbin);
    // Under the lock: the streaming threads' end is ordered by GStreamer's
    // own locks, which ThreadSanitizer does not see.
    std::lock_guard<std::mutex> guard(collected.mutex);
    return collected.pictures;
}

// How many pixels of an INT_SRGB store (width * 4 bytes a row) are more than
// one level off the formula conversion of picture; the first few are
// reported.
int pixels_off(const std::string &store, const Picture &picture, const yuvref::Formula &formula)
{
    const int w = picture.width, h = picture.height, cw = (w + 1) / 2;
    EXPECT_EQ(store.size(), (size_t)w * h * 4);
    if (store.size() != (size_t)w * h * 4)
        return w * h;
    yuvref::Terms terms(formula);
    int off = 0;
    for (int r = 0; r < h; r++) {
        for (int x = 0; x < w; x++) {
            const size_t c = (size_t)(r / 2) * cw + x / 2;
            const yuvref::Rgb want = terms.pixel(picture.y[(size_t)r * w + x], picture.u[c], picture.v[c]);
            const uint8_t *got = reinterpret_cast<const uint8_t *>(store.data()) + ((size_t)r * w + x) * 4;
            const int channels[3][2] = {{got[2], want.r}, {got[1], want.g}, {got[0], want.b}};
            bool close = got[3] == 0xff;
            for (const auto &ch : channels)
                close = close && std::abs(ch[0] - ch[1]) <= 1;
            if (!close && ++off <= 3)
                ADD_FAILURE() << formula.name << " " << w << "x" << h << ": pixel (" << x << ", " << r
                              << ") is " << +got[2] << "," << +got[1] << "," << +got[0] << " instead of "
                              << +want.r << "," << +want.g << "," << +want.b;
        }
    }
    return off;
}

class EnginePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeJava::instance().reset();
        ASSERT_EQ(1, GstPlayerCreate(&engine));
        engine->java_handle = 5;
    }
    void TearDown() override
    {
        loop.reset();
        FakeJava::instance().set_on_call(nullptr);
        if (engine) {
            GstPlayerClose(engine);
            GstPlayerRelease(&engine);
        }
    }

    // The current frame's bytes (the converter's store).
    std::string current_frame_bytes() { return ::current_frame_bytes(engine); }

    // Opens uri and waits for the prerolled frame.
    void open_and_preroll(const std::string &uri)
    {
        ASSERT_EQ(1, GstPlayerOpen(engine, uri.c_str(), 0));
        ASSERT_TRUE(wait_until([&] { return !current_frame_bytes().empty(); })) << uri;
    }

    // The sizes Java was told, in order.
    static std::vector<std::pair<int, int>> sizes_told()
    {
        std::vector<std::pair<int, int>> sizes;
        for (const RecordedCall &call : FakeJava::instance().calls("sendSizeChange"))
            sizes.emplace_back((int)call.args.at(1), (int)call.args.at(2));
        return sizes;
    }

    GstPlayerEngine *engine = nullptr;
    std::unique_ptr<MainLoopThread> loop;
};

// Raw video in a container: Matroska keeps the colorimetry and the pixel
// aspect ratio of the caps; AVI carries neither, so GStreamer's defaults
// apply (BT.601 up to 576 lines, BT.709 above).
std::string raw_clip(const std::string &name, const std::string &container, const std::string &format, int width,
                     int height, const std::string &extra_caps)
{
    const std::string mux = container == "mkv" ? "matroskamux" : "avimux";
    return made_clip_uri(name + "." + container,
                         "videotestsrc pattern=colors num-buffers=2 ! video/x-raw,format=" + format +
                             ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                             ",framerate=10/1" + extra_caps + " ! " + mux + " ! filesink location=OUT");
}

TEST_F(EnginePixels, EachStreamIsConvertedWithItsOwnColours)
{
    struct Case {
        const char *name, *container, *format;
        int width, height;
        const char *caps; // colorimetry and pixel aspect ratio as the clip states them
        int colours;
        int par_n, par_d;
    };
    const Case cases[] = {
        {"sd-601", "mkv", "I420", 320, 240, ",colorimetry=bt601", COLOURS_BT601_LIMITED, 1, 1},
        {"sd-709", "mkv", "I420", 320, 240, ",colorimetry=bt709", COLOURS_BT709_LIMITED, 1, 1},
        {"sd-601-full", "mkv", "I420", 320, 240, ",colorimetry=1:4:0:0", COLOURS_BT601_FULL, 1, 1},
        {"sd-709-full", "mkv", "YV12", 320, 240, ",colorimetry=1:3:5:1", COLOURS_BT709_FULL, 1, 1},
        {"sd-2020", "mkv", "I420", 320, 240, ",colorimetry=bt2020", COLOURS_BT2020_LIMITED, 1, 1},
        {"hd-601", "mkv", "I420", 1280, 720, ",colorimetry=bt601", COLOURS_BT601_LIMITED, 1, 1},
        {"hd-709-full", "mkv", "I420", 1280, 720, ",colorimetry=1:3:5:1", COLOURS_BT709_FULL, 1, 1},
        {"sd-default", "avi", "I420", 320, 240, "", COLOURS_BT601_LIMITED, 1, 1},
        {"hd-default", "avi", "I420", 1280, 720, "", COLOURS_BT709_LIMITED, 1, 1},
        {"ntsc-wide", "mkv", "I420", 720, 480, ",pixel-aspect-ratio=32/27", COLOURS_BT601_LIMITED, 32, 27},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string uri = raw_clip(c.name, c.container, c.format, c.width, c.height, c.caps);
        const auto pictures = decoded_pictures(uri);
        ASSERT_EQ(1u, pictures.size());
        open_and_preroll(uri);
        EXPECT_EQ(0, pixels_off(current_frame_bytes(), pictures.begin()->second, yuvref::formulas()[c.colours]));
        EXPECT_EQ((std::vector<std::pair<int, int>>{{c.width, c.height}}), sizes_told());
        // Matroska stores the display width, a whole number: 853 for 720 x
        // 480 at 32:27, which reads back as 853:720.
        int n = 0, d = 0;
        EXPECT_EQ(1, GstPlayerGetPixelAspectRatio(engine, &n, &d));
        EXPECT_NEAR((double)c.par_n / c.par_d, (double)n / d, 1.0 / c.width) << n << ":" << d;
    }
}

// Odd widths and heights are shown whole: the last column and row take the
// chroma sample of their half-block.
TEST_F(EnginePixels, OddSizesAreShownWhole)
{
    const int sizes[][2] = {{1, 1}, {3, 5}, {175, 101}, {1919, 1079}};
    for (const auto &size : sizes) {
        const std::string name = "odd-" + std::to_string(size[0]) + "x" + std::to_string(size[1]);
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        LogCapture log;
        const std::string uri = raw_clip(name, "mkv", "I420", size[0], size[1], "");
        const auto pictures = decoded_pictures(uri);
        ASSERT_EQ(1u, pictures.size());
        open_and_preroll(uri);
        const int colours = size[1] > 576 ? COLOURS_BT709_LIMITED : COLOURS_BT601_LIMITED;
        EXPECT_EQ(0, pixels_off(current_frame_bytes(), pictures.begin()->second, yuvref::formulas()[colours]));
        EXPECT_EQ((std::vector<std::pair<int, int>>{{size[0], size[1]}}), sizes_told());
        int w = 0, h = 0;
        EXPECT_EQ(1, GstPlayerGetVideoSize(engine, &w, &h));
        EXPECT_EQ(size[0], w);
        EXPECT_EQ(size[1], h);
        EXPECT_FALSE(log.contains("ERROR")) << log.text();
    }
}

// Raw frames in formats no container of GStreamer's stores (NV12, NV21, as
// hardware decoders give them), handed to playbin through "appsrc://": an
// emission hook on playbin's source-setup, for every playbin of the process
// (the engine's and the reference decodes), fills the appsrc with the clip
// set last and ends the stream.
struct AppsrcClip {
    std::mutex mutex;
    std::string caps;
    std::string frame; // pushed twice, 100 ms each
};
AppsrcClip appsrc_clip;

gboolean fill_appsrc(GSignalInvocationHint *, guint n_params, const GValue *params, gpointer)
{
    GstElement *source = n_params > 1 ? GST_ELEMENT(g_value_get_object(&params[1])) : nullptr;
    if (!source || strcmp(G_OBJECT_TYPE_NAME(source), "GstAppSrc") != 0)
        return TRUE;
    std::lock_guard<std::mutex> guard(appsrc_clip.mutex);
    GstCaps *caps = gst_caps_from_string(appsrc_clip.caps.c_str());
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, NULL);
    gst_caps_unref(caps);
    for (int i = 0; i < 2; i++) {
        GstBuffer *buffer = gst_buffer_new_memdup(appsrc_clip.frame.data(), appsrc_clip.frame.size());
        GST_BUFFER_PTS(buffer) = i * 100 * GST_MSECOND;
        GST_BUFFER_DURATION(buffer) = 100 * GST_MSECOND;
        GstFlowReturn ret;
        g_signal_emit_by_name(source, "push-buffer", buffer, &ret);
        gst_buffer_unref(buffer);
    }
    GstFlowReturn ret;
    g_signal_emit_by_name(source, "end-of-stream", &ret);
    return TRUE; // stays for later playbins
}

// The URI of two frames of GStreamer's SMPTE bars in format, width x height,
// with extra_caps (colorimetry).
std::string appsrc_clip_uri(const std::string &format, int width, int height, const std::string &extra_caps)
{
    static const bool hooked = [] {
        GstElement *playbin = gst_element_factory_make("playbin", nullptr);
        g_signal_add_emission_hook(g_signal_lookup("source-setup", G_OBJECT_TYPE(playbin)), 0, fill_appsrc, nullptr,
                                   nullptr);
        gst_object_unref(playbin);
        return true;
    }();
    (void)hooked;
    std::string frame = raw_reference_frame(format, width, height);
    std::lock_guard<std::mutex> guard(appsrc_clip.mutex);
    appsrc_clip.caps = "video/x-raw,format=" + format + ",width=" + std::to_string(width) + ",height=" +
                       std::to_string(height) + ",framerate=10/1" + extra_caps;
    appsrc_clip.frame.swap(frame);
    return "appsrc://";
}

// GStreamer's own conversion of the first picture of uri to BGRx: the
// nearest chroma sample, no dither.
Picture gstreamer_rgb_picture(const std::string &uri)
{
    const auto pictures = decoded_pictures(uri, "videoconvert chroma-mode=none dither=none ! video/x-raw,format=BGRx");
    EXPECT_EQ(1u, pictures.size());
    return pictures.empty() ? Picture() : pictures.begin()->second;
}

// The largest difference of a channel between an INT_SRGB store and a BGRx
// picture of the same size.
int largest_difference(const std::string &store, const Picture &bgrx)
{
    EXPECT_EQ(store.size(), bgrx.rgb.size());
    if (store.size() != bgrx.rgb.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < store.size(); i++)
        if (i % 4 != 3)
            largest = std::max(largest, std::abs((int)(uint8_t)store[i] - (int)bgrx.rgb[i]));
    return largest;
}

// The videoconvert elements of the engine's pipeline that changed frames
// (not in pass-through).
int working_videoconverts(GstPlayerEngine *engine)
{
    int working = 0;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(engine_pipeline(engine)));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && !strcmp(GST_OBJECT_NAME(factory), "videoconvert") &&
            !gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(element)))
            working++;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return working;
}

// The converter's input code the sink's frames came in.
int sink_format_code(GstPlayerEngine *engine)
{
    engine_mutex_lock(&engine->frame_lock);
    const int code = engine->pixel_format;
    engine_mutex_unlock(&engine->frame_lock);
    return code;
}

// Streams in the formats the sink takes reach the converter as they come: no
// videoconvert works in front of the sink, and every pixel is within a few
// levels of GStreamer's own conversion of the same picture (grey and RGB:
// the same bytes). The 4:2:0 ones are also exactly the formula conversion
// of the decoded samples. NV12 and NV21 (what hardware decoders give) and
// the formats no container stores come through appsrc; YUY2 from Matroska;
// 4:2:2 and 4:4:4 from Theora; 10-bit from VP9 profile 2 and appsrc.
TEST_F(EnginePixels, RawFormatsAreConvertedAsTheyCome)
{
    struct Case {
        const char *name, *format;
        int width, height;
        const char *caps;
        const char *encode; // nullptr: appsrc; else the muxing (and encoding) of a clip
        int colours, code;
    };
    const Case cases[] = {
        {"nv12-601", "NV12", 320, 240, ",colorimetry=bt601", nullptr, COLOURS_BT601_LIMITED, NV12},
        {"nv21-709", "NV21", 320, 240, ",colorimetry=bt709", nullptr, COLOURS_BT709_LIMITED, NV21},
        {"nv12-odd", "NV12", 175, 101, "", nullptr, COLOURS_BT601_LIMITED, NV12},
        {"nv12-hd-full", "NV12", 1280, 720, ",colorimetry=1:3:5:1", nullptr, COLOURS_BT709_FULL, NV12},
        {"i420-601", "I420", 320, 240, ",colorimetry=bt601", nullptr, COLOURS_BT601_LIMITED, I420}, // the baseline
        {"y42b-odd", "Y42B", 175, 101, "", nullptr, -1, Y42B},
        {"y444-709", "Y444", 320, 240, ",colorimetry=bt709", nullptr, -1, Y444},
        {"uyvy", "UYVY", 175, 101, "", nullptr, -1, UYVY},
        {"gray8", "GRAY8", 175, 101, "", nullptr, -1, GRAY8},
        {"bgrx", "BGRx", 175, 101, "", nullptr, -1, RGB32},
        {"xrgb", "xRGB", 64, 48, "", nullptr, -1, RGB32},
        {"rgb", "RGB", 175, 101, "", nullptr, -1, RGB24},
        {"yuy2.mkv", "YUY2", 320, 240, "", "matroskamux", -1, YUY2},
        {"theora-444.ogg", "Y444", 320, 240, "", "theoraenc ! oggmux", -1, Y444},
        {"theora-422.ogg", "Y42B", 176, 144, "", "theoraenc ! oggmux", -1, Y42B},
        {"i420-10", "I420_10LE", 175, 101, "", nullptr, -1, I420_10LE},
        {"p010-709", "P010_10LE", 320, 240, ",colorimetry=bt709", nullptr, -1, P010_10LE},
        {"vp9-profile2.webm", "I420_10LE", 320, 240, "", "vp9enc deadline=1 ! webmmux", -1, I420_10LE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::string uri;
        if (c.encode) {
            const char *encoder = strstr(c.encode, "theoraenc") ? "theoraenc" : strstr(c.encode, "vp9enc") ? "vp9enc" : nullptr;
            GstElementFactory *factory = encoder ? gst_element_factory_find(encoder) : nullptr;
            if (encoder && !factory) {
                printf("%s: no %s here, left out\n", c.name, encoder);
                continue;
            }
            if (factory)
                gst_object_unref(factory);
            uri = made_clip_uri(c.name, std::string("videotestsrc pattern=smpte num-buffers=2 ! video/x-raw,format=") +
                                            c.format + ",width=" + std::to_string(c.width) + ",height=" +
                                            std::to_string(c.height) + ",framerate=10/1 ! " + c.encode +
                                            " ! filesink location=OUT");
        } else {
            uri = appsrc_clip_uri(c.format, c.width, c.height, c.caps);
        }
        std::map<std::pair<int, int>, Picture> pictures;
        if (c.colours >= 0) {
            pictures = decoded_pictures(uri);
            ASSERT_EQ(1u, pictures.size());
        }
        const Picture gstreamer = gstreamer_rgb_picture(uri);
        open_and_preroll(uri);
        EXPECT_EQ(c.code, sink_format_code(engine));
        EXPECT_EQ(0, working_videoconverts(engine));
        const std::string store = current_frame_bytes();
        if (c.colours >= 0) {
            EXPECT_EQ(0, pixels_off(store, pictures.begin()->second, yuvref::formulas()[c.colours]));
        }
        const bool copied = c.code == GRAY8 || c.code == RGB32 || c.code == RGB24;
        EXPECT_LE(largest_difference(store, gstreamer), copied ? 0 : kFewLevels);
    }
}

// A chained Ogg: 160 x 120 Theora, then 320 x 240. The sink's caps change
// without a new preroll; Java hears both sizes, frames of both sizes are
// right and none is dropped. Every frame of a part is the same picture (the
// 75 % bars have no noise corner, unlike "smpte"), so the frame read at a
// notification can be checked however far playback has moved on meanwhile.
TEST_F(EnginePixels, SizeChangeInsideAStreamIsFollowed)
{
    auto chain = [](int width, int height) {
        return made_clip_uri("chain-" + std::to_string(width) + ".ogg",
                             "videotestsrc pattern=smpte75 num-buffers=8 ! video/x-raw,format=I420,width=" +
                                 std::to_string(width) + ",height=" + std::to_string(height) +
                                 ",framerate=10/1 ! theoraenc keyframe-freq=1 quality=63 ! oggmux ! filesink location=OUT");
    };
    const std::string first = chain(160, 120), second = chain(320, 240);
    auto bytes_of = [](const std::string &uri) {
        std::ifstream in(uri.substr(7), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string chained = first.substr(0, first.rfind('/')) + "/chained.ogg";
    std::ofstream(chained.substr(7), std::ios::binary) << bytes_of(first) << bytes_of(second);
    const auto small = decoded_pictures(first), large = decoded_pictures(second);
    ASSERT_EQ(1u, small.size());
    ASSERT_EQ(1u, large.size());

    // The frame Java would read at each frame notification, by size.
    std::mutex mutex;
    std::map<size_t, std::string> seen;
    auto &java = FakeJava::instance();
    java.set_on_call([&](const RecordedCall &call) {
        if (call.method != "videoFrameUpdated")
            return;
        const std::string bytes = current_frame_bytes();
        std::lock_guard<std::mutex> guard(mutex);
        seen.emplace(bytes.size(), bytes);
    });
    LogCapture log;
    open_and_preroll(chained);
    loop.reset(new MainLoopThread(engine));
    ASSERT_EQ(1, GstPlayerStart(engine));
    ASSERT_TRUE(java.wait_for("sendEndOfMedia", 1));
    loop.reset();
    java.set_on_call(nullptr);

    EXPECT_EQ((std::vector<std::pair<int, int>>{{160, 120}, {320, 240}}), sizes_told());
    EXPECT_FALSE(log.contains("frame dropped")) << log.text();
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_EQ(1u, seen.count(160 * 120 * 4));
    ASSERT_EQ(1u, seen.count(320 * 240 * 4));
    const yuvref::Formula &bt601 = yuvref::formulas()[COLOURS_BT601_LIMITED];
    EXPECT_EQ(0, pixels_off(seen[160 * 120 * 4], small.begin()->second, bt601));
    EXPECT_EQ(0, pixels_off(seen[320 * 240 * 4], large.begin()->second, bt601));
    int w = 0, h = 0;
    EXPECT_EQ(1, GstPlayerGetVideoSize(engine, &w, &h));
    EXPECT_EQ(320, w);
    EXPECT_EQ(240, h);
}

// Decoded odd-sized streams: VP8 (whose decoder hands its own padded
// frames over with a GstVideoMeta once the sink says it reads one) and
// Theora, both 175 x 101.
TEST_F(EnginePixels, DecodedOddSizedStreamsArriveWhole)
{
    struct Case {
        const char *name, *encode;
        bool meta_expected;
    };
    const Case cases[] = {
        {"odd-vp8.webm", "vp8enc ! webmmux", true},
        {"odd-theora.ogg", "theoraenc ! oggmux", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string uri = made_clip_uri(
            c.name, std::string("videotestsrc pattern=smpte num-buffers=3 ! video/x-raw,format=I420,width=175,height=101,"
                                "framerate=10/1 ! ") + c.encode + " ! filesink location=OUT");
        const auto pictures = decoded_pictures(uri);
        ASSERT_EQ(1u, pictures.size());

        // Counts the frames that reach the sink with a GstVideoMeta.
        ASSERT_EQ(1, GstPlayerOpen(engine, uri.c_str(), 0));
        GstElement *video_bin = nullptr;
        g_object_get(engine_pipeline(engine), "video-sink", &video_bin, NULL);
        ASSERT_NE(nullptr, video_bin);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(video_bin), "javavideosink");
        gst_object_unref(video_bin);
        ASSERT_NE(nullptr, sink);
        GstPad *pad = gst_element_get_static_pad(sink, "sink");
        static std::atomic<int> with_meta;
        with_meta = 0;
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                          +[](GstPad *, GstPadProbeInfo *info, gpointer) {
                              if (gst_buffer_get_video_meta(GST_PAD_PROBE_INFO_BUFFER(info)))
                                  with_meta++;
                              return GST_PAD_PROBE_OK;
                          },
                          nullptr, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
        ASSERT_TRUE(wait_until([&] { return !current_frame_bytes().empty(); }));

        EXPECT_EQ(0, pixels_off(current_frame_bytes(), pictures.begin()->second,
                                yuvref::formulas()[COLOURS_BT601_LIMITED]));
        EXPECT_EQ((std::vector<std::pair<int, int>>{{175, 101}}), sizes_told());
        if (c.meta_expected) {
            EXPECT_GT(with_meta.load(), 0) << "the decoder copied its frames";
        }
    }
}

} // namespace
