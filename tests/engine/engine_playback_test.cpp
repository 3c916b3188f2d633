// Real playbin pipelines on clips made at test time: open and preroll,
// playing to the end, start and stop, seeking, rate, duration, volume, sizes,
// bad media, and the orders in which a player may be closed and released.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "engine_internal.h"
#include "engine_test_support.h"
#include "fake_jni.h"

namespace {

using namespace std::chrono_literals;

// Lines of text that hold both a and b.
int lines_with(const std::string &text, const char *a, const char *b)
{
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    return n;
}

class EnginePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeJava::instance().reset();
        ASSERT_EQ(1, GstPlayerCreate(&engine));
        engine->java_handle = 4242;
    }
    void TearDown() override
    {
        loop.reset();
        if (engine) {
            GstPlayerClose(engine);
            GstPlayerRelease(&engine);
        }
    }

    // Opens clip and waits for the first prerolled frame.
    void open_and_preroll(Clip clip)
    {
        ASSERT_EQ(1, GstPlayerOpen(engine, clip_uri(clip).c_str(), 0));
        ASSERT_TRUE(FakeJava::instance().wait_for("sendSizeChange", 1));
        ASSERT_TRUE(wait_until([&] { return current_frame_size() > 0; }));
    }

    gsize current_frame_size()
    {
        engine_mutex_lock(&engine->frame_lock);
        const gsize size = engine->javaSinkPriv.current_frame ? gst_buffer_get_size(engine->javaSinkPriv.current_frame) : 0;
        engine_mutex_unlock(&engine->frame_lock);
        return size;
    }

    void run_loop() { loop.reset(new MainLoopThread(engine)); }

    GstPlayerEngine *engine = nullptr;
    std::unique_ptr<MainLoopThread> loop;
};

TEST_F(EnginePlayback, OpenPrerollsAnnouncesTheSizeAndPostsTheFirstFrame)
{
    auto &java = FakeJava::instance();
    open_and_preroll(Clip::AudioVideo);
    EXPECT_EQ(GST_STATE_PAUSED, engine_state(engine));
    EXPECT_EQ(PLAYER_PREROLLED, engine_player_state(engine));
    auto size = java.calls("sendSizeChange");
    ASSERT_EQ(1u, size.size());
    EXPECT_EQ((std::vector<long long>{4242, 160, 120}), size[0].args);
    EXPECT_EQ(java.attaches.load(), java.detaches.load());
    EXPECT_EQ(160 * 120 * 4, engine->frame_size);
    EXPECT_EQ(gsize(160 * 120 * 4), current_frame_size());
    int w = 0, h = 0;
    EXPECT_EQ(1, GstPlayerGetOriginalVideoSize(engine, &w, &h));
    EXPECT_EQ(160, w);
    EXPECT_EQ(120, h);
    w = h = 0;
    EXPECT_EQ(1, GstPlayerGetVideoSize(engine, &w, &h));
    EXPECT_EQ(160, w);
    EXPECT_EQ(120, h);
    EXPECT_EQ(0, GstPlayerSetVideoBounds(engine, 0, 0, 10, 10));

    // The frame-ready message waits on the bus until a loop runs.
    run_loop();
    ASSERT_TRUE(java.wait_for("videoFrameUpdated", 1));
    EXPECT_EQ((std::vector<long long>{4242}), java.calls("videoFrameUpdated")[0].args);
}

TEST_F(EnginePlayback, PlaysToTheEndAndSendsEndOfMediaOnce)
{
    auto &java = FakeJava::instance();
    open_and_preroll(Clip::VideoOnly);
    run_loop();
    ASSERT_EQ(1, GstPlayerStart(engine));
    EXPECT_EQ(GST_STATE_PLAYING, engine_state(engine));
    ASSERT_TRUE(java.wait_for("sendEndOfMedia", 1));
    EXPECT_EQ((std::vector<long long>{4242}), java.calls("sendEndOfMedia")[0].args);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(1u, java.count("sendEndOfMedia"));
    EXPECT_EQ(PLAYER_STREAMING, engine_player_state(engine));
    EXPECT_EQ(GST_STATE_PLAYING, engine_state(engine)); // end of stream changes no state
    EXPECT_GE(java.count("videoFrameUpdated"), 1u);
}

TEST_F(EnginePlayback, StartNeedsTheLoopAndStartStopFollowTheState)
{
    open_and_preroll(Clip::VideoOnly);
    {
        LogCapture log;
        EXPECT_EQ(0, GstPlayerStart(engine));
        EXPECT_TRUE(log.contains("GstPlayerStart called but the loop is not running, returning 0!")) << log.text();
    }
    EXPECT_EQ(GST_STATE_PAUSED, engine_state(engine));
    run_loop();
    LogLevel level(4);
    LogCapture log;
    EXPECT_EQ(1, GstPlayerStart(engine));
    EXPECT_EQ(GST_STATE_PLAYING, engine_state(engine));
    EXPECT_EQ(1, GstPlayerStart(engine));
    EXPECT_EQ(1, log.count("pipeline already playing"));
    engine_set_buffering_paused(engine, 1);
    EXPECT_EQ(1, GstPlayerStop(engine));
    EXPECT_EQ(GST_STATE_PAUSED, engine_state(engine));
    EXPECT_EQ(0, engine_buffering_paused(engine));
    GstState state = GST_STATE_VOID_PENDING;
    EXPECT_EQ(1, GstForceGetPipelineState(engine, &state));
    EXPECT_EQ(GST_STATE_PAUSED, state);
    EXPECT_EQ(1, GstPlayerStop(engine));
    EXPECT_EQ(1, log.count("pipeline already paused"));
}

TEST_F(EnginePlayback, SeekWhilePausedAnswersTheTargetAndPrerollsAgain)
{
    auto &java = FakeJava::instance();
    open_and_preroll(Clip::VideoOnly);
    gint64 position = -5;
    EXPECT_EQ(1, GstPlayerGetMediaTime(engine, &position));
    EXPECT_EQ(0, position);
    ASSERT_EQ(1, GstPlayerSetMediaTime(engine, 500 * GST_MSECOND));
    EXPECT_EQ(1, GstPlayerGetMediaTime(engine, &position));
    EXPECT_EQ(500 * GST_MSECOND, position);
    // The flushing seek prerolls a new frame, announced again.
    EXPECT_TRUE(java.wait_for("sendSizeChange", 2));
    EXPECT_EQ(GST_STATE_PAUSED, engine_state(engine));
}

TEST_F(EnginePlayback, DurationAndPositionWhilePlaying)
{
    open_and_preroll(Clip::VideoOnly);
    gint64 duration = 0;
    ASSERT_EQ(1, GstPlayerGetDuration(engine, &duration));
    EXPECT_NEAR(1.0, duration / 1e9, 0.15);
    run_loop();
    ASSERT_EQ(1, GstPlayerStart(engine));
    gint64 position = -1;
    EXPECT_TRUE(wait_until([&] { return GstPlayerGetMediaTime(engine, &position) == 1 && position > 0; }));
    EXPECT_EQ(position, engine_cached_position(engine->impl));
}

TEST_F(EnginePlayback, RateChangesPauseResumeAndSeek)
{
    open_and_preroll(Clip::VideoOnly);
    run_loop();
    ASSERT_EQ(1, GstPlayerStart(engine));
    EXPECT_EQ(1, GstPlayerSetRate(engine, 1.0, 0)); // already playing at 1.0
    EXPECT_EQ(1, GstPlayerSetRate(engine, 2.0, 0));
    EXPECT_EQ(2.0, engine_rate(engine));
    EXPECT_EQ(GST_STATE_PLAYING, engine_state(engine));
    EXPECT_EQ(1, GstPlayerSetRate(engine, -0.0, 0)); // pauses, keeps the rate
    EXPECT_EQ(GST_STATE_PAUSED, engine_state(engine));
    EXPECT_EQ(2.0, engine_rate(engine));
    EXPECT_EQ(1, GstPlayerSetRate(engine, 2.0, 0)); // same rate: resume
    EXPECT_EQ(GST_STATE_PLAYING, engine_state(engine));
    EXPECT_EQ(2.0, engine_rate(engine));
    EXPECT_EQ(1, GstPlayerSetRate(engine, 0.0, 0));
    EXPECT_EQ(1, GstPlayerSetRate(engine, 1.0, 0)); // new rate while paused: seek, stay paused
    EXPECT_EQ(1.0, engine_rate(engine));
    EXPECT_EQ(GST_STATE_PAUSED, engine_state(engine));
}

TEST_F(EnginePlayback, VolumeIsSetAndReadBack)
{
    open_and_preroll(Clip::AudioVideo);
    EXPECT_EQ(0.5, GstPlayerSetVolume(engine, 0.5));
    EXPECT_DOUBLE_EQ(0.5, GstPlayerGetVolume(engine));
    // playbin's own volume (no sound device) keeps a float.
    EXPECT_EQ(0.8, GstPlayerSetVolume(engine, 0.8));
    EXPECT_NEAR(0.8, GstPlayerGetVolume(engine), 1e-6);
}

// Decoders of the given media kind ("Audio", "Video") anywhere inside bin.
int count_decoders(GstElement *bin, const char *kind)
{
    int count = 0;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        const gchar *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : NULL;
        if (klass && strstr(klass, "Decoder") && strstr(klass, kind))
            count++;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return count;
}

// Media plays whether or not the machine can make sound; without a usable
// sink the player says so once and decodes the audio into a sink that keeps
// to the clock, so that the media plays in real time.
TEST_F(EnginePlayback, PlaysVideoWithoutAUsableAudioSink)
{
    const bool have_audio = machine_has_usable_audio_sink();
    LogCapture log;
    open_and_preroll(Clip::AudioVideo);
    if (!have_audio) {
        EXPECT_EQ(1, log.count("GstPlayerOpen: Failed to create any type of audio sink"));
        GstElement *sink = nullptr;
        g_object_get(engine_pipeline(engine), "audio-sink", &sink, NULL);
        ASSERT_NE(nullptr, sink);
        gboolean sync = FALSE;
        g_object_get(sink, "sync", &sync, NULL);
        EXPECT_TRUE(sync);
        EXPECT_STREQ("fakesink", GST_OBJECT_NAME(gst_element_get_factory(sink)));
        gst_object_unref(sink);
    }
    EXPECT_EQ(1, count_decoders(engine_pipeline(engine), "Audio"));
    EXPECT_EQ(1, count_decoders(engine_pipeline(engine), "Video"));
    EXPECT_FALSE(log.contains("ERROR")) << log.text();
    run_loop();
    ASSERT_EQ(1, GstPlayerStart(engine));
    EXPECT_TRUE(FakeJava::instance().wait_for("sendEndOfMedia", 1));
}

// Paused by the player, as if buffering had held a playing pipeline.
void engine_state_for_resume(GstPlayerEngine *player)
{
    player->state = GST_STATE_PAUSED;
    player->buffering_paused = 1;
}

// A missing and a corrupt file: errors are logged, Java hears no error,
// and close and release still work. The corrupt file's preroll fails while
// the pipeline lives on: a start, a resume at the same rate and the end of a
// buffering pause are refused rather than asking such a pipeline for
// PLAYING, which restarts the failed preroll under its streaming threads
// (with audio decoders running this could deadlock).
TEST_F(EnginePlayback, BadMediaIsReportedAndTornDownCleanly)
{
    for (Clip clip : {Clip::Missing, Clip::Corrupt}) {
        SCOPED_TRACE(clip_uri(clip));
        GstPlayerEngine *player = nullptr;
        ASSERT_EQ(1, GstPlayerCreate(&player));
        LogCapture log;
        const int opened = GstPlayerOpen(player, clip_uri(clip).c_str(), 0);
        if (opened) {
            MainLoopThread thread(player);
            EXPECT_TRUE(wait_until([&] {
                return log.contains("GstPlayer.bus_callback") && log.contains("Error: ");
            }));
            EXPECT_EQ(0, GstPlayerStart(player));
            EXPECT_TRUE(log.contains("GstPlayerStart called but the pipeline's last state change failed"))
                << log.text();
            EXPECT_FALSE(log.contains("GstPlayerStart: Playing pipeline")) << log.text();
            thread.stop();
            engine_state_for_resume(player);
            EXPECT_EQ(0, GstPlayerSetRate(player, player->rate, 0));
            EXPECT_TRUE(log.contains("GstPlayerSetRate called but the pipeline")) << log.text();
            engine_state_for_resume(player);
            GstMessage *full = gst_message_new_buffering(GST_OBJECT(player->impl->pipeline), 100);
            EXPECT_TRUE(bus_callback(nullptr, full, player));
            gst_message_unref(full);
            EXPECT_TRUE(log.contains("the pipeline's last state change failed, staying paused")) << log.text();
            EXPECT_EQ(GST_STATE_PAUSED, player->state);
            EXPECT_FALSE(log.contains("Unpausing the pipeline")) << log.text();
            EXPECT_EQ(1, GstPlayerClose(player));
        } else {
            EXPECT_TRUE(log.contains("CRITICAL")) << log.text();
            EXPECT_EQ(nullptr, player->impl->pipeline);
            EXPECT_EQ(0, GstPlayerClose(player));
        }
        EXPECT_EQ(1, GstPlayerRelease(&player));
        FakeJava::instance().reset();
    }
}

// The first half of a clip with sound: its audio decoder finds no complete
// frame and fails the preroll (with or without a sound device, the audio is
// decoded). The error is logged once, Java hears it once, a start is
// refused at once, and close and release work without hanging.
TEST_F(EnginePlayback, TruncatedMediaFailsWithoutHanging)
{
    GstPlayerEngine *player = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&player));
    LogCapture log;
    ASSERT_EQ(1, GstPlayerOpen(player, clip_uri(Clip::Truncated).c_str(), 0));
    {
        MainLoopThread thread(player);
        EXPECT_TRUE(FakeJava::instance().wait_for("sendError", 1)) << log.text();
        EXPECT_EQ(0, GstPlayerStart(player));
    }
    EXPECT_EQ(1u, FakeJava::instance().count("sendError"));
    EXPECT_EQ(1, lines_with(log.text(), "(ERROR)", "Error: ")) << log.text();
    EXPECT_EQ(1, GstPlayerClose(player));
    EXPECT_EQ(1, GstPlayerRelease(&player));
    FakeJava::instance().reset();
}

TEST_F(EnginePlayback, SecondCloseFailsTheCheckAndReleaseStillWorks)
{
    open_and_preroll(Clip::VideoOnly);
    EXPECT_EQ(1, GstPlayerClose(engine));
    EXPECT_EQ(nullptr, engine_pipeline(engine));
    EXPECT_EQ(GST_STATE_NULL, engine_state(engine));
    EXPECT_EQ(PLAYER_PREROLLED, engine_player_state(engine));
    LogCapture log;
    EXPECT_EQ(0, GstPlayerClose(engine));
    EXPECT_TRUE(log.contains("GstPlayer.GstPlayerClose: ERROR: Bad GstPlayerEngine Values")) << log.text();
    EXPECT_EQ(1, GstPlayerRelease(&engine));
    EXPECT_EQ(nullptr, engine);
}

// Release of a player that is still playing stops it first: no streaming
// thread or bus message may reach the freed engine.
TEST_F(EnginePlayback, ReleaseWithoutCloseStopsThePlayer)
{
    open_and_preroll(Clip::VideoOnly);
    run_loop();
    ASSERT_EQ(1, GstPlayerStart(engine));
    ASSERT_TRUE(FakeJava::instance().wait_for("videoFrameUpdated", 1));
    loop->stop();
    LogCapture log;
    EXPECT_EQ(1, GstPlayerRelease(&engine));
    EXPECT_TRUE(log.contains("Freeing GstPlayerImpl with non NULL element pipeline")) << log.text();
    EXPECT_EQ(nullptr, engine);
    // Another player's loop dispatches the shared context: nothing of the
    // released one may arrive.
    GstPlayerEngine *other = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&other));
    ASSERT_EQ(1, GstPlayerOpen(other, clip_uri(Clip::VideoOnly).c_str(), 0));
    {
        MainLoopThread thread(other);
        std::this_thread::sleep_for(300ms);
    }
    GstPlayerClose(other);
    GstPlayerRelease(&other);
}

// sendSizeChange runs on the streaming thread, which stopping the pipeline
// waits for: close and release from there are refused instead of hanging.
TEST_F(EnginePlayback, CloseFromTheVideoThreadIsRefused)
{
    auto &java = FakeJava::instance();
    std::atomic<int> close_result{-1};
    std::atomic<int> release_result{-1};
    GstPlayerEngine *player = engine;
    java.set_on_call([&](const RecordedCall &call) {
        if (call.method == "sendSizeChange") {
            close_result = GstPlayerClose(player);
            GstPlayerEngine *handle = player;
            release_result = GstPlayerRelease(&handle);
        }
    });
    LogCapture log;
    open_and_preroll(Clip::VideoOnly);
    EXPECT_EQ(0, close_result.load());
    EXPECT_EQ(0, release_result.load());
    EXPECT_TRUE(log.contains("cannot close the player from its video thread")) << log.text();
    java.set_on_call(nullptr);
    EXPECT_EQ(1, GstPlayerClose(engine));
}

// Java may close and release the player from inside a call-back on the
// main-loop thread; that must neither deadlock nor touch freed memory.
TEST_F(EnginePlayback, CloseAndReleaseFromInsideEndOfMedia)
{
    auto &java = FakeJava::instance();
    open_and_preroll(Clip::VideoOnly);
    std::atomic<int> closed{-1};
    GstPlayerEngine *victim = engine;
    java.set_on_call([&](const RecordedCall &call) {
        if (call.method == "sendEndOfMedia") {
            closed = GstPlayerClose(victim);
            GstPlayerRelease(&victim);
        }
    });
    // The loop outlives the engine's release on its own reference.
    GMainLoop *main_loop = g_main_loop_ref(engine_loop(engine));
    std::thread thread([this] { GstPlayerRunMainLoop(engine); });
    ASSERT_TRUE(wait_until([&] { return g_main_loop_is_running(main_loop); }));
    ASSERT_EQ(1, GstPlayerStart(engine));
    EXPECT_TRUE(wait_until([&] { return closed.load() != -1; }));
    g_main_loop_quit(main_loop);
    thread.join();
    g_main_loop_unref(main_loop);
    EXPECT_EQ(1, closed.load());
    EXPECT_EQ(nullptr, victim);
    engine = nullptr;
}

// What Java learns besides frames: the settled states, in order.
TEST_F(EnginePlayback, SettledStatesReachJavaInOrder)
{
    auto &java = FakeJava::instance();
    open_and_preroll(Clip::VideoOnly);
    run_loop();
    ASSERT_TRUE(java.wait_for("sendStateChange", 1));
    ASSERT_EQ(1, GstPlayerStart(engine));
    ASSERT_TRUE(java.wait_for("sendEndOfMedia", 1));
    std::vector<long long> states;
    for (const auto &call : java.calls("sendStateChange"))
        states.push_back(call.args.at(1));
    EXPECT_EQ((std::vector<long long>{GST_STATE_PAUSED, GST_STATE_PLAYING}), states);
}

// A rate that is not a finite number of 0 or more is refused with an ERROR
// line, and nothing changes.
TEST_F(EnginePlayback, RatesThatAreNotFiniteOrNegativeAreRefused)
{
    open_and_preroll(Clip::VideoOnly);
    run_loop();
    ASSERT_EQ(1, GstPlayerStart(engine));
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, -1.0, -1e-9}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        EXPECT_EQ(0, GstPlayerSetRate(engine, bad, 0));
        EXPECT_TRUE(log.contains("(ERROR)")) << log.text();
        EXPECT_TRUE(log.contains("refused")) << log.text();
        EXPECT_FALSE(log.contains("CRITICAL")) << log.text();
        EXPECT_EQ(1.0, engine_rate(engine));
        EXPECT_EQ(GST_STATE_PLAYING, engine_state(engine));
    }
}

// One rule for seeks: below 0 goes to 0, past the duration to the end; the
// position answered is the target sent, never the one asked for.
TEST_F(EnginePlayback, SeeksAreBoundedToTheMedia)
{
    open_and_preroll(Clip::VideoOnly);
    gint64 duration = 0;
    ASSERT_EQ(1, GstPlayerGetDuration(engine, &duration));
    gint64 position = -5;
    ASSERT_EQ(1, GstPlayerSetMediaTime(engine, -3 * GST_SECOND));
    EXPECT_EQ(1, GstPlayerGetMediaTime(engine, &position));
    EXPECT_EQ(0, position);
    ASSERT_EQ(1, GstPlayerSetMediaTime(engine, 60 * GST_SECOND));
    EXPECT_EQ(1, GstPlayerGetMediaTime(engine, &position));
    EXPECT_EQ(duration, position);
    // Played from the end, the media ends at once.
    run_loop();
    ASSERT_EQ(1, GstPlayerStart(engine));
    EXPECT_TRUE(FakeJava::instance().wait_for("sendEndOfMedia", 1));
}

// End of media once per play-through: a repeated EOS message is dropped; a
// seek starts the next play-through.
TEST_F(EnginePlayback, EndOfMediaOncePerPlayThrough)
{
    auto &java = FakeJava::instance();
    open_and_preroll(Clip::VideoOnly);
    GstMessage *eos = gst_message_new_eos(GST_OBJECT(engine_pipeline(engine)));
    EXPECT_TRUE(bus_callback(nullptr, eos, engine));
    EXPECT_TRUE(bus_callback(nullptr, eos, engine));
    EXPECT_EQ(1u, java.count("sendEndOfMedia"));
    ASSERT_EQ(1, GstPlayerSetMediaTime(engine, 0));
    EXPECT_TRUE(bus_callback(nullptr, eos, engine));
    EXPECT_EQ(2u, java.count("sendEndOfMedia"));
    gst_message_unref(eos);
}

// A failure's first error reaches Java once, with GStreamer's message and
// debug text; later errors are logged below ERROR; no call waits on the
// failed pipeline and no state is reported after it.
TEST_F(EnginePlayback, FirstErrorReachesJavaOnceAndCallsStopWaiting)
{
    auto &java = FakeJava::instance();
    open_and_preroll(Clip::VideoOnly);
    LogLevel debug(4);
    LogCapture log;
    GError *first = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "first failure");
    GError *second = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "second failure");
    GstMessage *m1 = gst_message_new_error(GST_OBJECT(engine_pipeline(engine)), first, "debug one");
    GstMessage *m2 = gst_message_new_error(GST_OBJECT(engine_pipeline(engine)), second, "debug two");
    EXPECT_TRUE(bus_callback(nullptr, m1, engine));
    EXPECT_TRUE(bus_callback(nullptr, m2, engine));
    ASSERT_EQ(1u, java.count("sendError"));
    EXPECT_EQ((std::vector<std::string>{"first failure", "debug one"}), java.calls("sendError")[0].strings);
    EXPECT_EQ(1, lines_with(log.text(), "(ERROR)", "Error: first failure")) << log.text();
    EXPECT_EQ(0, lines_with(log.text(), "(ERROR)", "Error: second failure")) << log.text();
    EXPECT_EQ(1, lines_with(log.text(), "(DEBUG1)", "Error: second failure")) << log.text();
    GstMessage *paused = gst_message_new_state_changed(GST_OBJECT(engine_pipeline(engine)), GST_STATE_READY,
                                                       GST_STATE_PAUSED, GST_STATE_VOID_PENDING);
    EXPECT_TRUE(bus_callback(nullptr, paused, engine));
    EXPECT_EQ(0u, java.count("sendStateChange")); // this test's loop never ran
    run_loop();
    const auto t0 = std::chrono::steady_clock::now();
    gint64 value = 0;
    GstPlayerGetMediaTime(engine, &value);
    GstPlayerGetDuration(engine, &value);
    EXPECT_EQ(0, GstPlayerSetMediaTime(engine, GST_SECOND));
    EXPECT_EQ(0, GstPlayerSetRate(engine, 2.0, 0));
    EXPECT_EQ(0, GstPlayerStop(engine));
    EXPECT_EQ(0, GstPlayerStart(engine));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    gst_message_unref(m1);
    gst_message_unref(m2);
    gst_message_unref(paused);
    g_error_free(first);
    g_error_free(second);
}

// The media information as names and values, from the caps, queries and tags.
TEST_F(EnginePlayback, MediaInformationFromCapsQueriesAndTags)
{
    open_and_preroll(Clip::RawI420);
    GstTagList *tags = gst_tag_list_new(GST_TAG_TITLE, "A title", NULL);
    engine_note_tags(engine, tags);
    gst_tag_list_unref(tags);
    GPtrArray *pairs = GstPlayerGetMediaInfo(engine);
    std::map<std::string, std::string> info;
    for (guint i = 0; i + 1 < pairs->len; i += 2)
        info[static_cast<const char *>(g_ptr_array_index(pairs, i))] =
            static_cast<const char *>(g_ptr_array_index(pairs, i + 1));
    g_ptr_array_unref(pairs);
    EXPECT_EQ("64", info["width"]);
    EXPECT_EQ("48", info["height"]);
    EXPECT_EQ("1", info["par-n"]);
    EXPECT_EQ("1", info["par-d"]);
    EXPECT_EQ("1", info["seekable"]);
    EXPECT_EQ("1", info["n-video"]);
    EXPECT_EQ("0", info["n-audio"]);
    EXPECT_EQ("A title", info["tag:title"]);
    EXPECT_NE("-1", info["duration"]);
}

} // namespace
