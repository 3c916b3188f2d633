// Pixels of real streams through the engine: each stream's colour matrix and
// range (stated in its caps or left to GStreamer's defaults), its pixel
// aspect ratio, odd sizes, and a size change inside a stream. Every frame is
// compared with a reference computed from the colour formulas (not from the
// library's tables) on the YUV samples that GStreamer itself decodes from
// the same clip.
#include <gtest/gtest.h>
#include <gst/video/video.h>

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

// One decoded frame as three tightly packed planes.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v; // chroma planes ceil(w / 2) x ceil(h / 2)
};

Picture picture_of(GstBuffer *buffer, GstCaps *caps)
{
    Picture p;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, caps) || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return p;
    p.width = GST_VIDEO_INFO_WIDTH(&info);
    p.height = GST_VIDEO_INFO_HEIGHT(&info);
    for (int c = 0; c < 3; c++) {
        const int w = c ? (p.width + 1) / 2 : p.width, h = c ? (p.height + 1) / 2 : p.height;
        std::vector<uint8_t> &plane = c == 0 ? p.y : c == 1 ? p.u : p.v;
        const uint8_t *data = static_cast<const uint8_t *>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
        const int stride = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
        for (int r = 0; r < h; r++)
            plane.insert(plane.end(), data + (size_t)r * stride, data + (size_t)r * stride + w);
    }
    gst_video_frame_unmap(&frame);
    return p;
}

// The first frame of every size that plain playbin decodes from uri, in the
// formats the engine's sink accepts.
std::map<std::pair<int, int>, Picture> decoded_pictures(const std::string &uri)
{
    struct Collected {
        std::mutex mutex;
        std::map<std::pair<int, int>, Picture> pictures;
    } collected;
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    GstElement *bin = gst_parse_bin_from_description(
        "capsfilter caps=video/x-raw(memory:SystemMemory),format={I420,YV12} ! fakesink name=s sync=false signal-handoffs=true",
        TRUE, nullptr);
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
