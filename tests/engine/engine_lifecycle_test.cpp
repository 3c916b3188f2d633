// The engine record without a pipeline: creation, numbering, release, the
// shared argument check and the answers of operations on an unopened player.
#include <gtest/gtest.h>

#include "engine_internal.h"
#include "engine_test_support.h"
#include "fake_jni.h"

namespace {

// Each test creates and releases its own engines; only the recorded Java calls are shared, so they
// are reset here.
class EngineLifecycle : public ::testing::Test {
protected:
    void SetUp() override { FakeJava::instance().reset(); }
};

TEST_F(EngineLifecycle, CreateNumbersEnginesAndReleaseClearsTheHandle)
{
    GstPlayerEngine *a = nullptr;
    GstPlayerEngine *b = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&a));
    ASSERT_EQ(1, GstPlayerCreate(&b));
    // Engines are numbered consecutively in creation order.
    EXPECT_EQ(a->id + 1, b->id);
    // A new engine has -1 for size and pixel format, rate 1.0, GStreamer state NULL, and an impl
    // with no pipeline and a zero cached position.
    EXPECT_EQ(-1, a->video_width);
    EXPECT_EQ(-1, a->video_height);
    EXPECT_EQ(-1, a->pixel_format);
    EXPECT_EQ(1.0, a->rate);
    EXPECT_EQ(GST_STATE_NULL, a->state);
    EXPECT_EQ(PLAYER_CREATED, a->player_state);
    ASSERT_NE(nullptr, a->impl);
    EXPECT_EQ(nullptr, a->impl->pipeline);
    EXPECT_EQ(0, a->impl->cached_last_position);

    // Release returns 1 and nulls the caller's pointer.
    EXPECT_EQ(1, GstPlayerRelease(&a));
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(1, GstPlayerRelease(&b));
    EXPECT_EQ(nullptr, b);
    // Releasing nothing is harmless.
    EXPECT_EQ(1, GstPlayerRelease(&b));
    // Create refuses a null out-pointer, returning 0.
    EXPECT_EQ(0, GstPlayerCreate(nullptr));
}

TEST_F(EngineLifecycle, DestroyWarnsOfAndDropsALeftoverFrame)
{
    GstPlayerEngine *engine = GPEcreateEngine();
    ASSERT_NE(nullptr, engine);
    GstBuffer *frame = gst_buffer_new();
    gst_buffer_ref(frame); // ours, to watch the engine drop its own
    engine->javaSinkPriv.current_frame = frame;
    {
        LogCapture log;
        GPEdestroyEngine(engine);
        EXPECT_TRUE(log.contains("javaSinkPriv.current_frame")) << log.text();
    }
    // The count went from 2 back to 1: the engine unreffed exactly its own reference.
    EXPECT_EQ(1, GST_MINI_OBJECT_REFCOUNT_VALUE(frame));
    gst_buffer_unref(frame);
    // Destroying null must be accepted.
    GPEdestroyEngine(nullptr);
}

// Every guarded operation refuses a NULL engine and an engine that was never
// opened, with the check's message naming it.
TEST_F(EngineLifecycle, GuardedOperationsRefuseIncompleteEngines)
{
    // The log message must contain name, so the GstPlayerGetOriginalVideoSize case is named
    // GstPlayerGetVideoSize.
    struct Case {
        const char *name;
        std::function<int(GstPlayerEngine *)> call;
    };
    // The output variables outlive the cases; the checks after the loop show refused calls wrote
    // nothing to them.
    gint64 t = 0;
    int w = 0, h = 0;
    const Case cases[] = {
        {"GstPlayerStart", [](GstPlayerEngine *e) { return GstPlayerStart(e); }},
        {"GstPlayerStop", [](GstPlayerEngine *e) { return GstPlayerStop(e); }},
        {"GstPlayerClose", [](GstPlayerEngine *e) { return GstPlayerClose(e); }},
        {"GstPlayerGetMediaTime", [&](GstPlayerEngine *e) { return GstPlayerGetMediaTime(e, &t); }},
        {"GstPlayerGetDuration", [&](GstPlayerEngine *e) { return GstPlayerGetDuration(e, &t); }},
        {"GstPlayerSetMediaTime", [](GstPlayerEngine *e) { return GstPlayerSetMediaTime(e, 5); }},
        {"GstPlayerSetRate", [](GstPlayerEngine *e) { return GstPlayerSetRate(e, 2.0, 0); }},
        {"GstPlayerSetVideoBounds", [](GstPlayerEngine *e) { return GstPlayerSetVideoBounds(e, 0, 0, 1, 1); }},
        {"GstPlayerGetVideoSize", [&](GstPlayerEngine *e) { return GstPlayerGetOriginalVideoSize(e, &w, &h); }},
    };
    GstPlayerEngine *fresh = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&fresh));
    for (const Case &c : cases) {
        // Each operation is tried on a null engine and on a created but never opened one.
        for (GstPlayerEngine *engine : {static_cast<GstPlayerEngine *>(nullptr), fresh}) {
            LogCapture log;
            EXPECT_EQ(0, c.call(engine)) << c.name;
            EXPECT_TRUE(log.contains(std::string("GstPlayer.") + c.name +
                                     ": ERROR: Bad GstPlayerEngine Values"))
                << c.name << "\n" << log.text();
        }
    }
    // Refusals leave the engine's fields untouched.
    EXPECT_EQ(-1, fresh->video_width);
    EXPECT_EQ(1.0, fresh->rate);
    EXPECT_EQ(0, t);
    GstPlayerRelease(&fresh);
}

// 64-bit times are logged whole, also where long has 32 bits.
TEST_F(EngineLifecycle, RateChangeLogsTheWholePosition)
{
    GstPlayerEngine *engine = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&engine));
    // Raises verbosity to debug for this test, so the entry message of GstPlayerSetRate is logged.
    LogLevel debug(MSG_DEBUG1);
    LogCapture log;
    // 5000000000 is above 2147483647, so a 32-bit long would print a truncated value; the call is
    // refused anyway on an unopened engine.
    EXPECT_EQ(0, GstPlayerSetRate(engine, 2.0, G_GINT64_CONSTANT(5000000000)));
    EXPECT_TRUE(log.contains("]--> GstPlayerSetRate : rate 2.000000 pos 5000000000 \n")) << log.text();
    GstPlayerRelease(&engine);
}

TEST_F(EngineLifecycle, UnopenedEngineGivesNeutralAnswers)
{
    GstPlayerEngine *engine = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&engine));
    EXPECT_EQ(0.0, GstPlayerGetVolume(engine));
    // Setting the volume on an unopened engine returns the value given, though getting it still
    // gives 0.
    EXPECT_EQ(0.25, GstPlayerSetVolume(engine, 0.25));
    EXPECT_EQ(0.0, GstPlayerGetVolume(nullptr));
    EXPECT_EQ(0, GstPlayerSetBalance(engine, 0.5f));
    EXPECT_EQ(0, GstPlayerGetBalance(engine));
    EXPECT_EQ(1, GstPlayerIsRenderable());
    EXPECT_EQ(1, GstPlayerSetMediaBytesDuration(engine, 1000));
    // The start time is stored even without a pipeline.
    GstPlayerSetStartTime(engine, 42);
    EXPECT_EQ(42, engine_start_time(engine));
    GstPlayerSetStartTime(nullptr, 42);
    // No loop yet: returns at once.
    GstPlayerRunMainLoop(engine);
    GstPlayerRunMainLoop(nullptr);
    GstPlayerStopMainLoop(engine);
    GstPlayerStopMainLoop(nullptr);
    // Preset to 7 so the check below proves the query wrote 0.
    gint64 position = 7;
    {
        LogCapture log;
        EXPECT_EQ(0, GstPlayerGetQueryPosition(engine, &position, GST_FORMAT_TIME));
        EXPECT_TRUE(log.contains("The pipeline is null, returning 0ns")) << log.text();
    }
    EXPECT_EQ(0, position);
    EXPECT_EQ(0, GstPlayerOpen(nullptr, "file:///x", 0));
    EXPECT_EQ(0, GstPlayerOpen(engine, nullptr, 0));
    GstPlayerRelease(&engine);
}

// The call-back helper passes the engine's Java handle first and the
// arguments as the signature types them, and reports lookup failures.
TEST_F(EngineLifecycle, CallHandlerPassesJavaHandleFirst)
{
    auto &java = FakeJava::instance();
    GstPlayerEngine *engine = GPEcreateEngine();
    engine->java_handle = 77;
    EXPECT_EQ(1, GstPlayerCallHandler(engine, java.env(), "sendBufferProgress", "(IJ)V", (jlong)-2000000000LL));
    EXPECT_EQ(1, GstPlayerCallHandler(engine, java.env(), "sendSizeChange", "(III)V", (jint)320, (jint)240));
    auto progress = java.calls("sendBufferProgress");
    ASSERT_EQ(1u, progress.size());
    EXPECT_EQ((std::vector<long long>{77, -2000000000LL}), progress[0].args);
    EXPECT_EQ((std::vector<long long>{77, 320, 240}), java.calls("sendSizeChange")[0].args);
    // The two successful calls leave two deleted local references.
    EXPECT_EQ(2, java.local_refs_deleted);

    {
        LogCapture log;
        // A call whose method lookup fails returns 0; so does the class lookup failure below,
        // which logs the class name.
        EXPECT_EQ(0, GstPlayerCallHandler(engine, java.env(), "sendEndOfMedia", "(Ljava/lang/String;)V", nullptr));
        java.fail_find_class = true;
        EXPECT_EQ(0, GstPlayerCallHandler(engine, java.env(), "sendEndOfMedia", "(I)V"));
        EXPECT_TRUE(log.contains("Failed to find class media/content/unknown/Handler")) << log.text();
    }
    EXPECT_EQ(0u, java.count("sendEndOfMedia"));
    // The count stays at 2 after the failed calls, and neither of them recorded a call.
    EXPECT_EQ(2, java.local_refs_deleted);
    GPEdestroyEngine(engine);
}

} // namespace
