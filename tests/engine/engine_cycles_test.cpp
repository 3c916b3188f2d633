// 100 open -> play -> close -> release cycles in one process leave neither
// memory nor threads behind. Pixel stores (through the host allocator, which
// this program supplies) and agent framebuffers are counted exactly; the
// rest shows in the resident size and the thread count. Under
// AddressSanitizer the resident size means nothing; LeakSanitizer checks the
// process at exit instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "awt_agent_framebuffer_control.h"
#include "engine_internal.h"
#include "frame_store.h"
#include "engine_test_support.h"
#include "counting_host_allocator.h"
#include "fake_jni.h"

// Not under the sanitizers (their shadow memory and histories grow with the
// run) nor under emulation.
#if defined(__SANITIZE_ADDRESS__) || defined(TESSEL_TSAN) || defined(ENGINE_CYCLES_EMULATED)
#define RESIDENT_SIZE_MEANINGFUL 0
#else
#define RESIDENT_SIZE_MEANINGFUL 1
#endif

namespace {


long resident_kib()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void one_cycle(const std::string &uri)
{
    auto &java = FakeJava::instance();
    java.reset();
    GstPlayerEngine *engine = nullptr;
    ASSERT_EQ(1, GstPlayerCreate(&engine));
    ASSERT_EQ(1, GstPlayerOpen(engine, uri.c_str(), 0));
    {
        MainLoopThread loop(engine);
        ASSERT_EQ(1, GstPlayerStart(engine));
        ASSERT_TRUE(java.wait_for("videoFrameUpdated", 1));
        ASSERT_TRUE(wait_until([&] { return engine_player_state(engine) == PLAYER_STREAMING; }));
    }
    EXPECT_EQ(1, GstPlayerClose(engine));
    EXPECT_EQ(1, GstPlayerRelease(&engine));
    EXPECT_EQ(0, live_host_blocks.load());
    EXPECT_EQ(0, awtAgentFramebufferControl_liveCount());
}

TEST(EngineCycles, HundredCyclesLeaveNoMemoryOrThreadsBehind)
{
    const std::string uri = clip_uri(Clip::RawI420Large);
    const int warm_up = 20;
    const int cycles = 100;
    long rss_after_warm_up = 0;
    int threads_after_warm_up = 0;
    for (int i = 0; i < cycles; i++) {
        SCOPED_TRACE(i);
        one_cycle(uri);
        if (HasFatalFailure())
            return;
        if (i + 1 == warm_up) {
            rss_after_warm_up = resident_kib();
            threads_after_warm_up = thread_count();
        }
    }
    EXPECT_LE(thread_count(), threads_after_warm_up + 2);
    // One leaked 320x240 store per cycle would add 24 MiB over 80 cycles.
    if (RESIDENT_SIZE_MEANINGFUL) {
        EXPECT_LT(resident_kib() - rss_after_warm_up, 6 * 1024)
            << "resident size grew from " << rss_after_warm_up << " KiB";
    }
}

// A view Java holds of the pixel store keeps the store allocated through
// the player's close and release; giving the view back frees it. Without a
// view, release frees the store at once.
TEST(EngineCycles, AViewKeepsItsStoreBeyondCloseAndRelease)
{
    const std::string uri = clip_uri(Clip::RawI420Large);
    for (bool with_view : {true, false}) {
        SCOPED_TRACE(with_view ? "with a view" : "without a view");
        auto &java = FakeJava::instance();
        java.reset();
        GstPlayerEngine *engine = nullptr;
        ASSERT_EQ(1, GstPlayerCreate(&engine));
        ASSERT_EQ(1, GstPlayerOpen(engine, uri.c_str(), 0));
        ASSERT_TRUE(java.wait_for("sendSizeChange", 1));
        ASSERT_TRUE(wait_until([&] { return current_frame_address(engine) != nullptr; }));
        gint64 capacity = 0;
        FrameStore *store = nullptr;
        unsigned char *view = nullptr;
        if (with_view) {
            view = static_cast<unsigned char *>(GstPlayerFrameView(engine, &capacity, &store));
            ASSERT_NE(nullptr, view);
            ASSERT_NE(nullptr, store);
            EXPECT_EQ(320 * 240 * 3, capacity);
        }
        EXPECT_EQ(1, GstPlayerClose(engine));
        EXPECT_EQ(1, GstPlayerRelease(&engine));
        EXPECT_EQ(with_view ? 1 : 0, live_host_blocks.load());
        EXPECT_EQ(with_view ? 1 : 0, frame_store_live_count());
        if (with_view) {
            // Still readable (AddressSanitizer would report a freed store).
            long sum = 0;
            for (gint64 i = 0; i < capacity; i++)
                sum += view[i];
            EXPECT_GT(sum, 0);
            frame_store_release_view(store);
        }
        EXPECT_EQ(0, live_host_blocks.load());
        EXPECT_EQ(0, frame_store_live_count());
    }
}

} // namespace
