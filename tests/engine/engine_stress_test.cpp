// Several players on several threads at once, through the registry and the
// leases the natives use: each worker thread drives players of its own
// through open, start, seek, rate, stop and close in a random order (a
// player opened on a missing or damaged file now and then), while one
// thread reads frames of every player through the engine's frame access
// (view, copy, paint) and another asks every player for its position,
// duration, size and media information, racing the opens (failed ones
// included), the state changes and the closes.
//
// The order is drawn from a seed, printed at the start; TESSEL_STRESS_SEED
// repeats it (the threads still interleave as they will). Meant for the
// ThreadSanitizer build above all, where a data race or a lock-order
// inversion with a frame of ours fails the run; in every build it checks
// that nothing hangs (the test's timeout) and that nothing is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "awt_agent_framebuffer_control.h"
#include "counting_host_allocator.h"
#include "engine_internal.h"
#include "engine_test_support.h"
#include "fake_jni.h"
#include "frame_store.h"
#include "player_lifetime.h"

namespace {

constexpr int kWorkers = 3;
constexpr int kStepsPerWorker = 300;

// What the run did, printed at its end (and a check that it did something).
struct Counts {
    std::atomic<long> opened{0}, failed_opens{0}, closes{0}, started{0}, seeks{0}, rates{0};
    std::atomic<long> views{0}, copies{0}, snapshots{0}, paints{0}, queries{0};
} counts;

unsigned stress_seed()
{
    if (const char *given = std::getenv("TESSEL_STRESS_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

// The handle each worker's current player has (0: none), for the reader and
// the querier to pick from.
std::atomic<int32_t> current_handles[kWorkers];

int32_t any_current_handle(std::mt19937 &random)
{
    return current_handles[std::uniform_int_distribution<int>(0, kWorkers - 1)(random)].load();
}

// One player of a worker: created and registered, opened, and (once open)
// with a main-loop thread that holds a lease while it runs the loop, as
// nativeRunMainLoop does.
class StressPlayer {
public:
    StressPlayer(int slot, const std::string &uri) : slot_(slot)
    {
        GstPlayerEngine *engine = nullptr;
        EXPECT_EQ(1, GstPlayerCreate(&engine));
        handle_ = player_register(engine);
        current_handles[slot_].store(handle_);
        int opened = 0;
        {
            EngineLease lease(handle_);
            opened = lease.engine() != nullptr && GstPlayerOpen(lease.engine(), uri.c_str(), 0);
        }
        (opened ? counts.opened : counts.failed_opens)++;
        if (opened) {
            loop_ = std::thread([h = handle_] {
                EngineLease lease(h);
                if (lease.engine() != nullptr)
                    GstPlayerRunMainLoop(lease.engine());
            });
        }
    }
    ~StressPlayer()
    {
        current_handles[slot_].store(0);
        int closed = 0;
        EXPECT_EQ(1, player_close(handle_, &closed));
        counts.closes++;
        if (loop_.joinable())
            loop_.join();
    }
    int32_t handle() const { return handle_; }

private:
    int slot_;
    int32_t handle_ = 0;
    std::thread loop_;
};

// A worker's run: kStepsPerWorker random steps on its own players.
void work(int slot, unsigned seed, const std::vector<std::string> &uris)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::unique_ptr<StressPlayer> player;
    for (int step = 0; step < kStepsPerWorker; step++) {
        if (!player) {
            player.reset(new StressPlayer(slot, uris[pick(static_cast<int>(uris.size()))]));
            continue;
        }
        EngineLease lease(player->handle());
        GstPlayerEngine *engine = lease.engine();
        ASSERT_NE(nullptr, engine);
        switch (pick(8)) {
        case 0:
        case 1: counts.started += GstPlayerStart(engine); break;
        case 2: GstPlayerStop(engine); break;
        case 3: counts.seeks += GstPlayerSetMediaTime(engine, pick(1200) * GST_MSECOND); break;
        case 4: {
            static const double rates[] = {0.5, 1.0, 2.0, 0.0};
            counts.rates += GstPlayerSetRate(engine, rates[pick(4)], 0);
            break;
        }
        case 5: GstPlayerSetVolume(engine, pick(101) / 100.0); break;
        case 6: {
            gint64 value = -1;
            if (GstPlayerGetMediaTime(engine, &value)) {
                EXPECT_GE(value, 0);
            }
            break;
        }
        default:
            // Closed inside the lease: the close waits for no lease of this
            // thread, and the player goes once the lease ends.
            player.reset();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(40)));
    }
}

// Reads the frames of any player until told to stop: a view (given back at
// once), a copy, the whole picture (as a snapshot reads it) and a paint.
void read_frames(unsigned seed, const std::atomic<bool> &stop)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> copy;
    std::vector<guint32> picture;
    JNIEnv *env = FakeJava::instance().env();
    while (!stop.load()) {
        EngineLease lease(any_current_handle(random));
        if (GstPlayerEngine *engine = lease.engine()) {
            gint64 capacity = 0;
            FrameStore *store = nullptr;
            if (GstPlayerFrameView(engine, &capacity, &store) != nullptr) {
                EXPECT_GT(capacity, 0);
                frame_store_release_view(store);
                counts.views++;
            }
            const gint64 bytes = GstPlayerFrameBytes(engine);
            if (bytes > 0) {
                copy.resize(static_cast<size_t>(bytes));
                counts.copies += GstPlayerCopyFrame(engine, copy.data(), bytes);
            }
            int width = 0, height = 0;
            if (GstPlayerPictureSize(engine, &width, &height)) {
                picture.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
                const auto keep = [](const guint32 *words, gsize count, void *into) {
                    std::copy(words, words + count, static_cast<guint32 *>(into));
                };
                counts.snapshots += GstPlayerReadPicture(engine, width, height, keep, picture.data());
            }
            if (GstPlayerGetVideoSize(engine, &width, &height) && width > 0 && height > 0) {
                const jint values[8] = {1, 0, width, height, 0, 0, width, height};
                GstPlayerPaintFrame(engine, env, values);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Asks any player for what Java may ask at any time, until told to stop.
void query(unsigned seed, const std::atomic<bool> &stop)
{
    std::mt19937 random(seed);
    while (!stop.load()) {
        EngineLease lease(any_current_handle(random));
        if (GstPlayerEngine *engine = lease.engine()) {
            gint64 value = 0;
            GstPlayerGetMediaTime(engine, &value);
            GstPlayerGetDuration(engine, &value);
            int a = 0, b = 0;
            GstPlayerGetOriginalVideoSize(engine, &a, &b);
            GstPlayerGetPixelAspectRatio(engine, &a, &b);
            GstPlayerGetVolume(engine);
            GstPlayerGetMute(engine);
            GstPlayerIsMainLoopRunning(engine);
            if (GPtrArray *info = GstPlayerGetMediaInfo(engine))
                g_ptr_array_unref(info);
            counts.queries++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(EngineStress, PlayersOnManyThreadsInRandomOrder)
{
    const unsigned seed = stress_seed();
    std::printf("stress seed %u (TESSEL_STRESS_SEED=%u repeats this order)\n", seed, seed);
    std::fflush(stdout);
    RecordProperty("seed", std::to_string(seed));
    FakeJava::instance().reset();
    LogLevel quiet(-1); // failed opens are expected; their lines are noise here

    // Clips that play (with and without audio, lossless raw video) and ones
    // whose open fails at once (missing) or later (bytes that are no media,
    // half a file).
    const std::vector<std::string> uris = {
        clip_uri(Clip::AudioVideo), clip_uri(Clip::VideoOnly), clip_uri(Clip::RawI420Large),
        clip_uri(Clip::OddSize),    clip_uri(Clip::Missing),   clip_uri(Clip::Corrupt),
        clip_uri(Clip::Truncated),
    };

    std::atomic<bool> stop{false};
    std::thread reader(read_frames, seed + 100, std::cref(stop));
    std::thread querier(query, seed + 200, std::cref(stop));
    std::vector<std::thread> workers;
    for (int slot = 0; slot < kWorkers; slot++)
        workers.emplace_back(work, slot, seed + slot, std::cref(uris));
    for (auto &t : workers)
        t.join();
    stop.store(true);
    reader.join();
    querier.join();

    // Every player is closed: nothing of theirs is left.
    EXPECT_TRUE(wait_until([] { return live_host_blocks.load() == 0; })) << live_host_blocks.load() << " stores";
    EXPECT_TRUE(wait_until([] { return awtAgentFramebufferControl_liveCount() == 0; }))
        << awtAgentFramebufferControl_liveCount() << " framebuffers";
    std::printf("players opened %ld, failed opens %ld, closes %ld; started %ld, seeks %ld, rates %ld; "
                "frame views %ld, copies %ld, snapshots %ld, paints %ld; query rounds %ld\n",
                counts.opened.load(), counts.failed_opens.load(), counts.closes.load(), counts.started.load(),
                counts.seeks.load(), counts.rates.load(), counts.views.load(), counts.copies.load(),
                counts.snapshots.load(), counts.paints.load(), counts.queries.load());
    EXPECT_GT(counts.opened.load(), 0);
    EXPECT_GT(counts.views.load(), 0);
}

} // namespace

// The agent's paint of this process: counts, and reads nothing (the
// framebuffer's pixels are the default agent's).
extern "C" int awtAgentFramebuffer_paintFrameBuffer(JNIEnv *, void *, int, int, int, int, int, int, int, int,
                                                    int, int)
{
    counts.paints++;
    return 0;
}
