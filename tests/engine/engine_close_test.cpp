// Closing a player from inside each of its call-backs, as a host whose
// Handler closes synchronously does, and from inside a paint: the close
// never deadlocks, and the player ends with its pipeline stopped, no thread
// and no pixel store left. The players go through the registry the natives
// use (player_lifetime.h), with a main-loop thread that holds its lease as
// nativeRunMainLoop does.
#include <gtest/gtest.h>


#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <thread>

#include "awt_agent_framebuffer_control.h"
#include "engine_internal.h"
#include "engine_test_support.h"
#include "counting_host_allocator.h"
#include "fake_jni.h"
#include "player_lifetime.h"

namespace {

// Run by this program's paint function (below) inside the agent's paint.
std::function<void()> on_paint;

// A registered, opened player whose main loop runs on a thread of its own
// under a lease, as the natives run it.
struct Player {
    int32_t handle = 0;
    GstPlayerEngine *engine = nullptr;
    std::thread loop;

    explicit Player(Clip clip)
    {
        GstPlayerEngine *created = nullptr;
        EXPECT_EQ(1, GstPlayerCreate(&created));
        handle = player_register(created);
        engine = created;
        EXPECT_EQ(1, GstPlayerOpen(engine, clip_uri(clip).c_str(), 0));
        loop = std::thread([h = handle] {
            EngineLease lease(h);
            if (lease.engine() != nullptr)
                GstPlayerRunMainLoop(lease.engine());
        });
    }
    ~Player()
    {
        int closed = 0;
        player_close(handle, &closed); // harmless when already closed
        loop.join();
    }
    bool gone() const
    {
        EngineLease lease(handle);
        return lease.engine() == nullptr;
    }
};

class EngineClose : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Warms GStreamer up (plugins, thread pools) before threads are counted.
        FakeJava::instance().reset();
        Player warm(Clip::VideoOnly);
        FakeJava::instance().wait_for("videoFrameUpdated", 1);
    }
    void SetUp() override
    {
        FakeJava::instance().reset();
        threads_before_ = thread_count();
    }
    void TearDown() override
    {
        FakeJava::instance().set_on_call(nullptr);
        on_paint = nullptr;
    }
    // Everything the closed player had is gone: its stores, its
    // framebuffers and its threads (GStreamer may keep a pooled one).
    void expect_nothing_left()
    {
        EXPECT_TRUE(wait_until([] { return live_host_blocks.load() == 0; })) << live_host_blocks.load();
        EXPECT_TRUE(wait_until([] { return awtAgentFramebufferControl_liveCount() == 0; }));
        EXPECT_TRUE(wait_until([&] { return thread_count() <= threads_before_ + 1; }))
            << thread_count() << " threads, " << threads_before_ << " before";
    }

    int threads_before_ = 0;
};

// A host that closes its player inside the call-back named method.
TEST_F(EngineClose, CloseInsideEachCallbackStopsAndFreesEverything)
{
    struct Case {
        const char *method;
        Clip clip;
        std::function<void(Player &)> provoke;
    };
    const Case cases[] = {
        {"sendSizeChange", Clip::VideoOnly, [](Player &) {}},
        {"videoFrameUpdated", Clip::VideoOnly, [](Player &) {}},
        {"sendBufferProgress", Clip::VideoOnly,
         [](Player &p) {
             ASSERT_TRUE(FakeJava::instance().wait_for("videoFrameUpdated", 1));
             EngineLease lease(p.handle);
             ASSERT_NE(nullptr, lease.engine());
             GstElement *pipeline = engine_pipeline(lease.engine());
             gst_element_post_message(pipeline, gst_message_new_buffering(GST_OBJECT(pipeline), 50));
         }},
        {"sendEndOfMedia", Clip::RawI420,
         [](Player &p) {
             EngineLease lease(p.handle);
             ASSERT_TRUE(wait_until([&] { return GstPlayerStart(lease.engine()) == 1; }));
         }},
    };
    LogLevel quiet(-1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        FakeJava::instance().reset();
        std::atomic<int32_t> target{0};
        std::atomic<int> closes{0};
        FakeJava::instance().set_on_call([&](const RecordedCall &call) {
            if (call.method == c.method && call.args[0] == target.load() && closes.load() == 0) {
                int closed = 0;
                closes += player_close(target.load(), &closed);
            }
        });
        {
            Player p(c.clip);
            target = p.handle;
            c.provoke(p);
            ASSERT_TRUE(wait_until([&] { return closes.load() == 1; })) << "no " << c.method;
            EXPECT_TRUE(p.gone());
        }
        expect_nothing_left();
    }
}

// sendSizeChange comes on the video thread, inside the preroll, while
// another thread's seek waits for that preroll: the close may wait for
// neither, so it is done by the library's closer thread once both went on.
TEST_F(EngineClose, CloseInsideSizeChangeWhileASeekWaits)
{
    LogLevel quiet(-1);
    std::atomic<int32_t> target{0};
    std::atomic<int> closes{0};
    std::thread seeker;
    FakeJava::instance().set_on_call([&](const RecordedCall &call) {
        if (call.method != "sendSizeChange" || call.args[0] != target.load() || closes.load() != 0)
            return;
        seeker = std::thread([h = target.load()] {
            EngineLease lease(h);
            if (lease.engine() != nullptr)
                GstPlayerSetMediaTime(lease.engine(), 0);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int closed = 0;
        closes += player_close(target.load(), &closed);
    });
    {
        Player p(Clip::VideoOnly);
        target = p.handle;
        ASSERT_TRUE(wait_until([&] { return closes.load() == 1; }));
        ASSERT_TRUE(wait_until([&] { return seeker.joinable(); }));
        seeker.join();
    }
    expect_nothing_left();
}

// The agent calls Java from inside the paint, and Java closes the player
// there: the streaming thread must still finish its frame (the paint holds
// no lock it needs), the pipeline stops, and the player is freed once the
// paint has returned.
TEST_F(EngineClose, CloseInsideAPaintDoesNotDeadlock)
{
    LogLevel quiet(-1);
    Player p(Clip::VideoOnly);
    ASSERT_TRUE(FakeJava::instance().wait_for("videoFrameUpdated", 1));
    {
        EngineLease lease(p.handle);
        ASSERT_NE(nullptr, lease.engine());
        ASSERT_TRUE(wait_until([&] { return GstPlayerStart(lease.engine()) == 1; }));
        std::atomic<int> closes{0};
        on_paint = [&] {
            // Long enough for the streaming thread to come with its next
            // frame while the paint runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            int closed = 0;
            closes += player_close(p.handle, &closed);
            EXPECT_EQ(1, closed);
        };
        const jint values[8] = {1, 0, 160, 120, 0, 0, 160, 120};
        ASSERT_TRUE(wait_until([&] {
            GstPlayerPaintFrame(lease.engine(), FakeJava::instance().env(), values);
            return closes.load() == 1;
        }));
        EXPECT_EQ(nullptr, engine_pipeline(lease.engine()));
    }
    EXPECT_TRUE(p.gone());
    expect_nothing_left();
}

} // namespace


// The agent's paint of this process: runs on_paint, as an agent that calls
// into Java would run Java code.
extern "C" int awtAgentFramebuffer_paintFrameBuffer(JNIEnv *, void *, int, int, int, int, int, int, int, int,
                                                    int, int)
{
    if (on_paint)
        on_paint();
    return 0;
}

// Each player's main loop dispatches only its own bus: a player whose loop
// thread is stuck inside a call-back (a Java handler that never returns)
// holds up neither the events nor the close of another player.
TEST_F(EngineClose, AStuckPlayerHoldsUpNoOther)
{
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    std::atomic<int32_t> stuck_handle{0};
    std::atomic<bool> stuck{false};
    FakeJava::instance().set_on_call([&](const RecordedCall &call) {
        if (call.args.empty() || call.args[0] != stuck_handle.load() || call.method == "sendSizeChange")
            return;
        stuck = true;
        std::unique_lock<std::mutex> lock(mutex);
        released_cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    });
    auto release = [&] {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
        released_cv.notify_all();
    };
    {
        Player a(Clip::VideoOnly);
        stuck_handle = a.handle;
        ASSERT_TRUE(wait_until([&] { return stuck.load(); }));
        {
            Player b(Clip::VideoOnly);
            const bool b_heard = wait_until(
                [&] {
                    for (const auto &call : FakeJava::instance().calls("sendStateChange"))
                        if (call.args[0] == b.handle)
                            return true;
                    return false;
                },
                std::chrono::seconds(20));
            EXPECT_TRUE(b_heard) << "the other player's events waited for the stuck one";
            int closed = 0;
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(1, player_close(b.handle, &closed));
            const auto millis =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
            printf("close of a player beside a stuck one: %lld ms\n", (long long)millis);
            EXPECT_LT(millis, 10000);
            EXPECT_TRUE(b.gone());
        }
        // The stuck player's own close waits for its loop thread a while,
        // then leaves the rest to the closer thread and returns.
        int closed = 0;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(1, player_close(a.handle, &closed));
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        printf("close of the stuck player: %lld ms\n", (long long)millis);
        EXPECT_LT(millis, 20000);
        release();
    }
    // The closer thread frees the stuck player once its loop thread let go.
    expect_nothing_left();
}
