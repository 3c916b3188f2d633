// Threads racing on one player through the engine's own functions: a failed
// open against queries, two opens against each other. Run under the
// sanitizers (ASan, TSan) these show invalid accesses and data races; a hang
// fails by the test's timeout.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine_internal.h"
#include "engine_test_support.h"
#include "fake_jni.h"

namespace {

class EngineRaces : public ::testing::Test {
protected:
    void SetUp() override { FakeJava::instance().reset(); }
};

// Releases every waiting thread at once.
class StartLine {
public:
    void wait()
    {
        while (!go_.load())
            std::this_thread::yield();
    }
    void release() { go_.store(true); }

private:
    std::atomic<bool> go_{false};
};

// An open whose pause request fails (no such file) while other threads keep
// asking the same player for its position and duration, seeking and
// starting: the failed open never lets them see its pipeline, and the player
// closes (refused: nothing open) and releases afterwards.
TEST_F(EngineRaces, FailedOpenNeverExposesItsPipelineToQueries)
{
    LogLevel quiet(-1);
    const std::string missing = clip_uri(Clip::Missing);
    for (int round = 0; round < 15; round++) {
        GstPlayerEngine *engine = nullptr;
        ASSERT_EQ(1, GstPlayerCreate(&engine));
        StartLine start;
        std::atomic<bool> opened{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> pollers;
        for (int t = 0; t < 3; t++) {
            pollers.emplace_back([&, t] {
                start.wait();
                gint64 value = 0;
                do {
                    switch (t) {
                    case 0: answered += GstPlayerGetDuration(engine, &value); break;
                    case 1: answered += GstPlayerGetMediaTime(engine, &value); break;
                    default:
                        answered += GstPlayerSetMediaTime(engine, 0);
                        answered += GstPlayerStart(engine);
                        break;
                    }
                } while (!opened.load());
            });
        }
        start.release();
        EXPECT_EQ(0, GstPlayerOpen(engine, missing.c_str(), 0));
        opened.store(true);
        for (auto &t : pollers)
            t.join();
        EXPECT_EQ(0, answered.load()) << "a query reached the pipeline of the failed open";
        EXPECT_EQ(nullptr, engine_pipeline(engine));
        EXPECT_EQ(nullptr, engine_loop(engine));
        EXPECT_EQ(0, GstPlayerClose(engine));
        EXPECT_EQ(1, GstPlayerRelease(&engine));
    }
}

// After a failed open the player may be opened again.
TEST_F(EngineRaces, OpenAfterAFailedOpenSucceeds)
{
    LogLevel quiet(-1);
    GstPlayerEngine *engine = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&engine));
    EXPECT_EQ(0, GstPlayerOpen(engine, clip_uri(Clip::Missing).c_str(), 0));
    EXPECT_EQ(1, GstPlayerOpen(engine, clip_uri(Clip::VideoOnly).c_str(), 0));
    EXPECT_EQ(0, GstPlayerOpen(engine, clip_uri(Clip::VideoOnly).c_str(), 0));
    EXPECT_EQ(1, GstPlayerClose(engine));
    EXPECT_EQ(1, GstPlayerRelease(&engine));
}

// Two threads open the same player at the same moment: exactly one open
// succeeds, the other is refused as "opened before", and nothing of the
// refused one is left running.
TEST_F(EngineRaces, OfTwoRacingOpensExactlyOneWins)
{
    LogLevel quiet(-1);
    const std::string uri = clip_uri(Clip::VideoOnly);
    for (int round = 0; round < 15; round++) {
        GstPlayerEngine *engine = nullptr;
        ASSERT_EQ(1, GstPlayerCreate(&engine));
        StartLine start;
        std::atomic<int> wins{0};
        std::vector<std::thread> openers;
        for (int t = 0; t < 2; t++) {
            openers.emplace_back([&] {
                start.wait();
                wins += GstPlayerOpen(engine, uri.c_str(), 0);
            });
        }
        start.release();
        for (auto &t : openers)
            t.join();
        EXPECT_EQ(1, wins.load()) << "round " << round;
        EXPECT_EQ(1, GstPlayerClose(engine));
        EXPECT_EQ(1, GstPlayerRelease(&engine));
    }
}

} // namespace
