// Frames from the video sink to Java: exact pixels of lossless clips, both
// framebuffer upload paths, refused streams and frames, the buffering rule
// of the bus watch, and notifications that cannot reach Java.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "awt_agent_framebuffer_control.h"
#include "engine_internal.h"
#include "engine_test_support.h"
#include "fake_jni.h"

namespace {

// Each test gets a fresh engine whose Java handle is 9. The framebuffer agent is set back to
// accepting uploads and allocating, because a test or case may have changed either. TearDown drops
// the loop thread first, restores the agent and the VM, and only then closes and releases the
// engine.
class EngineFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears recorded calls, so counts such as wait_for("videoFrameUpdated", 1) start from
        // zero for every test and for every case that rebuilds the fixture.
        FakeJava::instance().reset();
        awtAgentFramebufferControl_setUploadAccepts(1);
        awtAgentFramebufferControl_setFailAllocation(0);
        ASSERT_EQ(1, GstPlayerCreate(&engine));
        // Java calls carry this handle as their first argument, which is why the
        // sendBufferProgress checks below expect 9 first.
        engine->java_handle = 9;
    }
    void TearDown() override
    {
        // The loop thread is destroyed before the engine it was given is closed and released.
        loop.reset();
        awtAgentFramebufferControl_setUploadAccepts(1);
        awtAgentFramebufferControl_setFailAllocation(0);
        // Puts the VM back, since FramesFlowWhenJavaCannotBeTold sets it to null.
        engine_set_java_vm(FakeJava::instance().vm());
        // Stays null if SetUp's create assertion failed. GstPlayerRelease also nulls it, so
        // running TearDown twice, once inside a case loop and once by gtest, is harmless.
        if (engine) {
            GstPlayerClose(engine);
            GstPlayerRelease(&engine);
        }
    }

    void open(Clip clip) { ASSERT_EQ(1, GstPlayerOpen(engine, clip_uri(clip).c_str(), 0)); }

    // Polls until the engine holds a current frame; false means wait_until timed out before the
    // first frame arrived.
    bool wait_for_frame()
    {
        return wait_until([&] { return current_frame_address(engine) != nullptr; });
    }

    // The global qualifier calls the shared helper with this engine rather than recursing into the
    // member.
    std::string current_frame_bytes() { return ::current_frame_bytes(engine); }

    GstPlayerEngine *engine = nullptr;
    // Null until a test starts the main loop. Frame notifications and bus messages posted by
    // GStreamer reach Java only while it runs.
    std::unique_ptr<MainLoopThread> loop;
};

// The delivered frame is exactly the converter's output for the clip's raw
// frame, and the framebuffer receives it row by row at its own stride,
// whether the agent takes the frame or the engine copies it under a lock.
TEST_F(EngineFrames, LosslessClipsArriveExactlyInStoreAndFramebuffer)
{
    // The format name selects the raw reference frame, code is the converter's input code the
    // engine must report, and agent_accepts chooses between the agent upload and the locked copy.
    struct Case {
        Clip clip;
        const char *format;
        gint code;
        int agent_accepts;
    };
    const Case cases[] = {
        {Clip::RawI420, "I420", I420, 1},
        {Clip::RawYV12, "YV12", YV12, 1},
        {Clip::RawI420, "I420", I420, 0},
        {Clip::RawYV12, "YV12", YV12, 0},
    };
    // Each case rebuilds the fixture so its agent setting is in place before the first frame, and
    // so Java's call counts restart from zero.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.agent_accepts ? " agent upload" : " locked copy"));
        TearDown();
        SetUp();
        // Set after SetUp, because SetUp puts it back to 1.
        awtAgentFramebufferControl_setUploadAccepts(c.agent_accepts);
        open(c.clip);
        ASSERT_TRUE(wait_for_frame());
        EXPECT_EQ(c.code, engine->pixel_format);

        const std::string raw = raw_reference_frame(c.format, 64, 48);
        // A separate converter to INT_SRGB gives the expected pixels for the same raw frame. For
        // I420 at 64 x 48 its input is 3072 luma bytes plus two chroma planes of 768 bytes, 4608
        // in all, and the assertion below checks that against the reference frame's size.
        Converter *reference = create_converter(c.code, INT_SRGB);
        resize_converter(reference, 64, 48);
        ASSERT_EQ(size_t(reference->expected_size), raw.size());
        convert_image(reference, const_cast<char *>(raw.data()), gint(raw.size()));
        const std::string expected(reinterpret_cast<const char *>(reference->pixels), reference->pixels_size);
        destroy_converter(reference);
        const std::string delivered = current_frame_bytes();
        ASSERT_EQ(expected.size(), delivered.size());
        EXPECT_TRUE(expected == delivered) << "delivered pixels differ from the converter's";

        // The loop starts only after the stored frame is checked; the first videoFrameUpdated call
        // then marks the framebuffer as filled.
        loop.reset(new MainLoopThread(engine));
        ASSERT_TRUE(FakeJava::instance().wait_for("videoFrameUpdated", 1));
        // Held while the framebuffer is read, so the frame cannot be replaced during the
        // comparison.
        engine_mutex_lock(&engine->frame_lock);
        int width = 0, height = 0, stride = 0;
        const uint32_t *fb = awtAgentFramebufferControl_pixels(engine->converter->framebuffer, &width, &height, &stride);
        ASSERT_NE(nullptr, fb);
        EXPECT_EQ(64, width);
        EXPECT_EQ(48, height);
        // A stride other than 64 * 4 = 256 bytes makes the row-by-row compare prove the
        // framebuffer was written at its own stride, not as one packed copy.
        EXPECT_NE(64 * 4, stride);
        // Row r starts at r * stride in the framebuffer but at r * 256 in the packed expected
        // pixels.
        for (int r = 0; r < height; r++)
            ASSERT_EQ(0, std::memcmp(reinterpret_cast<const char *>(fb) + r * stride, expected.data() + r * 64 * 4, 64 * 4))
                << "row " << r;
        engine_mutex_unlock(&engine->frame_lock);
    }
}

// Caps give the format, the size (odd ones too), the colour set and the
// pixel aspect ratio; sizes the converter cannot hold are refused.
TEST_F(EngineFrames, CapsAreCheckedBeforeTheConverterSeesThem)
{
    // usable is what engine_read_video_caps must return; the code, colour set and pixel aspect
    // ratio are checked only for usable caps.
    struct Case {
        const char *caps;
        int usable;
        gint code;
        int colours;
        int par_n, par_d;
    };
    // Covers format aliases, an unknown format and a missing format falling back to I420, odd and
    // 1 x 1 sizes, defaults by size, explicit colorimetry, and refusals for missing, zero,
    // negative or oversized dimensions.
    const Case cases[] = {
        {"video/x-raw,format=I420,width=320,height=240", 1, I420, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=IYUV,width=320,height=240", 1, I420, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=YV12,width=174,height=100", 1, YV12, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=NV12,width=320,height=240", 1, NV12, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=NV21,width=175,height=101", 1, NV21, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=Y42B,width=320,height=240", 1, Y42B, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=UYVY,width=320,height=240", 1, UYVY, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=BGRA,width=320,height=240", 1, RGB32, COLOURS_BT601_FULL, 1, 1}, // RGB: full range, not read
        {"video/x-raw,format=BGR,width=320,height=240", 1, RGB24, COLOURS_BT601_FULL, 1, 1},
        {"video/x-raw,format=P010_10LE,width=1920,height=1080", 1, P010_10LE, COLOURS_BT709_LIMITED, 1, 1},
        {"video/x-raw,format=v210,width=320,height=240", 1, I420, COLOURS_BT601_LIMITED, 1, 1}, // unknown: I420 path
        {"video/x-raw,width=320,height=240", 1, I420, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=I420,width=321,height=241", 1, I420, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=I420,width=1,height=1", 1, I420, COLOURS_BT601_LIMITED, 1, 1},
        // GStreamer's defaults by size where the caps name no colorimetry.
        {"video/x-raw,format=I420,width=1280,height=720", 1, I420, COLOURS_BT709_LIMITED, 1, 1},
        {"video/x-raw,format=I420,width=3840,height=2160", 1, I420, COLOURS_BT709_LIMITED, 1, 1},
        {"video/x-raw,format=I420,width=720,height=576", 1, I420, COLOURS_BT601_LIMITED, 1, 1},
        // What the caps say.
        {"video/x-raw,format=I420,width=320,height=240,colorimetry=bt709", 1, I420, COLOURS_BT709_LIMITED, 1, 1},
        {"video/x-raw,format=I420,width=1920,height=1080,colorimetry=bt601", 1, I420, COLOURS_BT601_LIMITED, 1, 1},
        {"video/x-raw,format=I420,width=320,height=240,colorimetry=1:4:0:0", 1, I420, COLOURS_BT601_FULL, 1, 1},
        {"video/x-raw,format=YV12,width=320,height=240,colorimetry=1:3:5:1", 1, YV12, COLOURS_BT709_FULL, 1, 1},
        {"video/x-raw,format=I420,width=320,height=240,colorimetry=bt2020", 1, I420, COLOURS_BT2020_LIMITED, 1, 1},
        {"video/x-raw,format=I420,width=320,height=240,colorimetry=1:6:0:0", 1, I420, COLOURS_BT2020_FULL, 1, 1},
        {"video/x-raw,format=I420,width=320,height=240,colorimetry=2:5:0:0", 1, I420, COLOURS_BT709_LIMITED, 1, 1}, // SMPTE 240M
        {"video/x-raw,format=I420,width=320,height=240,colorimetry=2:2:0:0", 1, I420, COLOURS_BT601_LIMITED, 1, 1}, // FCC
        {"video/x-raw,format=I420,width=720,height=480,pixel-aspect-ratio=32/27", 1, I420, COLOURS_BT601_LIMITED, 32, 27},
        {"video/x-raw,format=I420,height=240", 0, 0, 0, 0, 0},
        {"video/x-raw,format=I420,width=320", 0, 0, 0, 0, 0},
        {"video/x-raw,format=I420,width=0,height=240", 0, 0, 0, 0, 0},
        {"video/x-raw,format=I420,width=-2,height=240", 0, 0, 0, 0, 0},
        {"video/x-raw,format=I420,width=32768,height=32768", 0, 0, 0, 0, 0},
        {"video/x-raw,format=I420,width=2147483646,height=2", 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        GstCaps *caps = gst_caps_from_string(c.caps);
        ASSERT_NE(nullptr, caps) << c.caps;
        EngineVideoFormat format;
        // A capture per case, so the ERROR check below sees only this case's log.
        LogCapture log;
        EXPECT_EQ(c.usable, engine_read_video_caps(engine, caps, "test", &format)) << c.caps;
        if (c.usable) {
            EXPECT_EQ(c.code, format.format_code) << c.caps;
            EXPECT_STREQ(colour_set_name(c.colours), colour_set_name(format.colours)) << c.caps;
            EXPECT_EQ(c.par_n, GST_VIDEO_INFO_PAR_N(&format.info)) << c.caps;
            EXPECT_EQ(c.par_d, GST_VIDEO_INFO_PAR_D(&format.info)) << c.caps;
        } else {
            // A refusal must also be logged at ERROR level, not just returned as 0.
            EXPECT_TRUE(log.contains("ERROR")) << c.caps;
        }
        gst_caps_unref(caps);
    }
    EngineVideoFormat format;
    // Null caps are refused as well.
    EXPECT_EQ(0, engine_read_video_caps(engine, nullptr, "test", &format));
}

// A frame too short for the planes of its caps, or whose GstVideoMeta
// describes another size than the caps (32 x 96 over 64 x 48 data), is
// dropped; the current frame stays what it was. A padded frame described by
// its GstVideoMeta is converted to the same pixels as the unpadded one.
TEST_F(EngineFrames, FramesAreReadWithTheirOwnLayout)
{
    open(Clip::RawI420);
    ASSERT_TRUE(wait_for_frame());
    const std::string before = current_frame_bytes();
    // Its address, together with its bytes, shows whether any later handoff replaced the current
    // frame.
    const void *frame_before = current_frame_address(engine);
    // 3072 luma bytes plus two 32 x 24 chroma planes of 768 bytes: 4608.
    const gsize i420_size = 64 * 48 * 3 / 2;
    std::vector<GstBuffer *> refused;
    // Empty, luma only (3072 bytes), and one byte short of a whole I420 frame.
    for (gsize size : {gsize(0), gsize(64 * 48), i420_size - 1})
        refused.push_back(gst_buffer_new_allocate(nullptr, size, nullptr));
    GstBuffer *forged = gst_buffer_new_allocate(nullptr, i420_size, nullptr);
    // 32 x 96 has the same 3072 luma samples as 64 x 48, so the buffer size fits the caps; only
    // the meta's differing size can cause the drop.
    gst_buffer_add_video_meta(forged, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_I420, 32, 96);
    refused.push_back(forged);
    for (GstBuffer *wrong : refused) {
        LogCapture log;
        // Called directly, as the sink would call it, with no element or pad.
        handoff_callback(nullptr, wrong, nullptr, engine);
        EXPECT_TRUE(log.contains("frame dropped")) << log.text();
        gst_buffer_unref(wrong);
    }
    EXPECT_EQ(frame_before, current_frame_address(engine));
    EXPECT_TRUE(before == current_frame_bytes()) << "the current frame changed";

    // The clip's picture with padded rows and the planes apart.
    const std::string raw = raw_reference_frame("I420", 64, 48);
    // Y starts at 16 with rows of 96 bytes and ends at 4624. U starts 8 bytes later at 4632, with
    // 24 rows of 40 bytes ending at 5592. V starts 4 bytes later at 5596, with rows of 48 bytes.
    // The fourth entry is unused by a three-plane meta.
    const gsize offsets[4] = {16, 16 + 48 * 96 + 8, 16 + 48 * 96 + 8 + 24 * 40 + 4, 0};
    const gint strides[4] = {96, 40, 48, 0};
    // The V plane's 24 rows of 48 bytes end the buffer at 5596 + 1152 = 6748.
    const gsize padded_size = offsets[2] + 24 * 48;
    GstBuffer *padded = gst_buffer_new_allocate(nullptr, padded_size, nullptr);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(padded, &map, GST_MAP_WRITE));
    // Padding and gaps hold 0x33, so reading any of them instead of picture bytes would change the
    // converted pixels.
    std::memset(map.data, 0x33, padded_size);
    for (int r = 0; r < 48; r++)
        std::memcpy(map.data + offsets[0] + r * strides[0], raw.data() + r * 64, 64);
    // In the raw frame U starts at 3072 and V at 3840, each in rows of 32 bytes.
    for (int p = 1; p < 3; p++)
        for (int r = 0; r < 24; r++)
            std::memcpy(map.data + offsets[p] + r * strides[p], raw.data() + 64 * 48 + (p - 1) * 32 * 24 + r * 32, 32);
    gst_buffer_unmap(padded, &map);
    gst_buffer_add_video_meta_full(padded, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_I420, 64, 48, 3,
                                   const_cast<gsize *>(offsets), const_cast<gint *>(strides));
    handoff_callback(nullptr, padded, nullptr, engine);
    gst_buffer_unref(padded);
    // A new address shows the padded frame was taken; equal bytes show it read the planes through
    // the meta's offsets and strides.
    EXPECT_NE(frame_before, current_frame_address(engine));
    EXPECT_TRUE(before == current_frame_bytes()) << "the padded frame converts to other pixels";
}

// Without a VM the first frame is still converted and posted; a framebuffer
// that cannot be allocated keeps videoFrameUpdated from Java.
TEST_F(EngineFrames, FramesFlowWhenJavaCannotBeTold)
{
    auto &java = FakeJava::instance();
    // With no VM, nothing can reach Java, but opening and prerolling must still complete.
    engine_set_java_vm(nullptr);
    {
        LogCapture log;
        open(Clip::RawI420);
        ASSERT_TRUE(wait_for_frame());
        // The size change cannot be sent, so it is logged as an error instead of being recorded.
        EXPECT_TRUE(wait_until([&] { return log.contains("ERROR: GstPlayerSendSizeChange jvm == NULL"); }));
    }
    EXPECT_EQ(0u, java.count("sendSizeChange"));
    EXPECT_EQ(PLAYER_PREROLLED, engine_player_state(engine));
    // The VM is restored before the loop starts, so only the allocation failure below can keep
    // videoFrameUpdated from Java.
    engine_set_java_vm(java.vm());

    awtAgentFramebufferControl_setFailAllocation(1);
    LogCapture log;
    loop.reset(new MainLoopThread(engine));
    EXPECT_TRUE(wait_until([&] { return log.contains("converter says frame is not ready"); })) << log.text();
    EXPECT_EQ(0u, java.count("videoFrameUpdated"));
}

// The buffering rule, driven by buffering messages handed to the bus watch.
TEST_F(EngineFrames, BufferingPausesAndResumesAPlayingPipeline)
{
    // Only a percent of exactly 100 counts as full: 40, a missing field and 101 all pause a
    // playing pipeline and set the flag. 100 resumes only a pipeline that buffering paused, and it
    // clears the flag even when the pipeline is already playing. A pause the flag did not record
    // is left alone.
    struct Case {
        GstState state;
        gint paused_for_buffering;
        gint percent; // -1: message without "buffer-percent"
        GstState expected_state;
        gint expected_flag;
    };
    const Case cases[] = {
        {GST_STATE_PLAYING, 0, 40, GST_STATE_PAUSED, 1},
        {GST_STATE_PLAYING, 0, -1, GST_STATE_PAUSED, 1},
        {GST_STATE_PLAYING, 0, 101, GST_STATE_PAUSED, 1},
        {GST_STATE_PLAYING, 0, 100, GST_STATE_PLAYING, 0},
        {GST_STATE_PAUSED, 1, 100, GST_STATE_PLAYING, 0},
        {GST_STATE_PAUSED, 0, 100, GST_STATE_PAUSED, 0},
        {GST_STATE_PAUSED, 0, 40, GST_STATE_PAUSED, 0},
        {GST_STATE_PAUSED, 1, 40, GST_STATE_PAUSED, 1},
        {GST_STATE_PLAYING, 1, 100, GST_STATE_PLAYING, 0},
    };
    open(Clip::VideoOnly);
    ASSERT_TRUE(wait_for_frame());
    GstElement *pipeline = engine_pipeline(engine);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << " flag " << c.paused_for_buffering << " percent "
                                          << c.percent);
        // No loop runs in this test, so state and flag are set directly and the message is handed
        // straight to bus_callback.
        engine_set_state(engine, c.state);
        engine_set_buffering_paused(engine, c.paused_for_buffering);
        // Built by hand: GStreamer's own constructor refuses 101 %.
        GstStructure *fields = gst_structure_new_empty("GstMessageBuffering");
        if (c.percent >= 0)
            gst_structure_set(fields, "buffer-percent", G_TYPE_INT, c.percent, NULL);
        GstMessage *message = gst_message_new_custom(GST_MESSAGE_BUFFERING, GST_OBJECT(pipeline), fields);
        // TRUE keeps the bus watch installed.
        EXPECT_TRUE(bus_callback(nullptr, message, engine));
        gst_message_unref(message);
        EXPECT_EQ(c.expected_state, engine_state(engine));
        EXPECT_EQ(c.expected_flag, engine_buffering_paused(engine));
    }
    // Every message sends one sendBufferProgress, even one that changes nothing: nine calls.
    EXPECT_EQ(std::size(cases), FakeJava::instance().count("sendBufferProgress"));
}

// sendBufferProgress carries -(buffer-duration / 100 * percent); an unset
// (negative) buffer duration counts as 0. Messages posted on the bus reach
// Java through the running loop.
TEST_F(EngineFrames, BufferProgressAmountComesFromTheBufferDuration)
{
    auto &java = FakeJava::instance();
    open(Clip::VideoOnly);
    ASSERT_TRUE(wait_for_frame());
    // The loop must run for messages posted on the bus to reach bus_callback and Java.
    loop.reset(new MainLoopThread(engine));
    GstElement *pipeline = engine_pipeline(engine);
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    // buffer-duration is still unset, so the amount is 0.
    gst_bus_post(bus, gst_message_new_buffering(GST_OBJECT(pipeline), 40));
    ASSERT_TRUE(java.wait_for("sendBufferProgress", 1));
    // 5 s is 5000000000 ns; divided by 100 and times 40 gives 2000000000, sent negated.
    g_object_set(pipeline, "buffer-duration", gint64(5000000000LL), NULL);
    gst_bus_post(bus, gst_message_new_buffering(GST_OBJECT(pipeline), 40));
    ASSERT_TRUE(java.wait_for("sendBufferProgress", 2));
    // 99 / 100 is 0 in integer arithmetic, so even 100 % sends 0; this case checks that the
    // division comes before the multiplication.
    g_object_set(pipeline, "buffer-duration", gint64(99), NULL);
    gst_bus_post(bus, gst_message_new_buffering(GST_OBJECT(pipeline), 100));
    ASSERT_TRUE(java.wait_for("sendBufferProgress", 3));
    gst_object_unref(bus);
    auto calls = java.calls("sendBufferProgress");
    EXPECT_EQ((std::vector<long long>{9, 0}), calls[0].args);
    EXPECT_EQ((std::vector<long long>{9, -2000000000LL}), calls[1].args);
    EXPECT_EQ((std::vector<long long>{9, 0}), calls[2].args);
}

} // namespace
