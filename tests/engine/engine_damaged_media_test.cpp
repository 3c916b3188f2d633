// Damaged media: a few valid clips, made at test time, are mutated with a
// fixed seed into many damaged files (flipped bits, truncations, zeroed and
// noisy ranges, swapped and repeated chunks, forged sizes), and each file
// goes through open -> start -> wait -> close -> release. No file may crash
// the process (the sanitizers watch every byte) or hang it: a watchdog
// aborts with the file's name when one file overstays its time. Each file's
// outcome is printed on one line, with the player's first error.
//
// One test per source clip, so that ctest runs them side by side. The
// number of files per clip is TESSEL_DAMAGED_FILES (default 60).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include "engine_internal.h"
#include "engine_test_support.h"
#include "fake_jni.h"

namespace {

struct SourceClip {
    const char *name;
    const char *encode; // elements between the raw video and the file, "" when not made here
    const char *needs;  // an element the clip needs beyond base and good plugins, or ""
};

const SourceClip source_clips[] = {
    {"theora-vorbis.ogg", "theoraenc ! oggmux name=mux", ""},
    {"vp8.webm", "vp8enc deadline=1 ! webmmux", ""},
    {"mjpeg.avi", "jpegenc ! avimux", ""},
    {"raw-i420.mkv", "matroskamux", ""},
    {"h264.mp4", "x264enc ! h264parse ! qtmux", "x264enc"},
    {"mpeg4.ts", "avenc_mpeg4 ! mpegtsmux", "avenc_mpeg4"},
};

// Test names show the clip's file name.
void PrintTo(const SourceClip &clip, std::ostream *out)
{
    *out << clip.name;
}

// Time from start to the end of playing one file (the clips last one
// second); a file that is neither finished nor failed by then is closed.
const auto play_limit = std::chrono::seconds(5);
// A file that takes longer than this in all is a hang.
const auto file_limit = std::chrono::seconds(90);

std::string make_source(const SourceClip &clip)
{
    const std::string path = temp_dir() + "/" + clip.name;
    std::string description = "videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=96,height=64,"
                              "framerate=10/1 ! " +
                              std::string(clip.encode) + " ! filesink location=" + path;
    if (std::string(clip.name) == "theora-vorbis.ogg")
        description += " audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,rate=44100 ! "
                       "audioconvert ! vorbisenc ! mux.";
    run_pipeline(description);
    return path;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Deterministic damage: the same seed gives the same files on every
// machine (plain arithmetic on mt19937's output, no distributions, whose
// results differ between standard libraries).
class Damage {
public:
    explicit Damage(uint32_t seed) : random_(seed) {}

    // Damages bytes (not empty) in place; returns what was done.
    std::string apply(std::string &bytes)
    {
        const size_t n = bytes.size();
        switch (below(7)) {
        case 0: {
            const size_t flips = 1 + below(64);
            for (size_t i = 0; i < flips; i++)
                bytes[below(n)] ^= static_cast<char>(1u << below(8));
            return "flipped " + std::to_string(flips) + " bits";
        }
        case 1: {
            const size_t keep = below(n);
            bytes.resize(keep);
            return "truncated to " + std::to_string(keep) + " bytes";
        }
        case 2: {
            const size_t at = below(n), len = 1 + below(std::min<size_t>(4096, n - at));
            bytes.replace(at, len, len, '\0');
            return "zeroed " + std::to_string(len) + " bytes at " + std::to_string(at);
        }
        case 3: {
            const size_t at = below(n), len = 1 + below(std::min<size_t>(1024, n - at));
            for (size_t i = 0; i < len; i++)
                bytes[at + i] = static_cast<char>(random_());
            return "noise over " + std::to_string(len) + " bytes at " + std::to_string(at);
        }
        case 4: {
            const size_t len = 1 + below(std::max<size_t>(1, n / 8));
            if (2 * len > n)
                return "left whole";
            const size_t a = below(n - 2 * len + 1), b = a + len + below(n - a - 2 * len + 1);
            std::string first = bytes.substr(a, len);
            bytes.replace(a, len, bytes.substr(b, len));
            bytes.replace(b, len, first);
            return "swapped " + std::to_string(len) + " bytes at " + std::to_string(a) + " and " +
                   std::to_string(b);
        }
        case 5: {
            const size_t at = below(n), len = 1 + below(std::min<size_t>(2048, n - at));
            bytes.insert(at, bytes.substr(at, len));
            return "repeated " + std::to_string(len) + " bytes at " + std::to_string(at);
        }
        default: {
            // Sizes and counts of container headers sit near the start.
            static const uint32_t forged[] = {0xffffffffu, 0x7fffffffu, 0x80000000u, 0, 1, 0x00ffffffu};
            const size_t fields = 1 + below(8);
            for (size_t i = 0; i < fields && n >= 4; i++) {
                const size_t at = below(std::min<size_t>(n - 3, 4096));
                const uint32_t v = forged[below(6)];
                for (int k = 0; k < 4; k++)
                    bytes[at + k] = static_cast<char>(v >> (8 * (below(2) ? k : 3 - k)));
            }
            return "forged " + std::to_string(fields) + " size fields";
        }
        }
    }

private:
    size_t below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(random_() % bound); }
    std::mt19937 random_;
};

// Aborts the process, naming the file, when a file is not done in time.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void begin(const std::string &what)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        what_ = what;
        deadline_ = std::chrono::steady_clock::now() + file_limit;
        changed_.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (!what_.empty() && std::chrono::steady_clock::now() > deadline_) {
                fprintf(stderr, "HANG: %s is not done after %lld s\n", what_.c_str(),
                        static_cast<long long>(file_limit.count()));
                fflush(stderr);
                abort();
            }
            changed_.wait_for(lock, std::chrono::seconds(1));
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    std::chrono::steady_clock::time_point deadline_;
    bool done_ = false;
    std::thread thread_;
};

// The text after the first "Error: " of the player's log, or "".
std::string first_error(const std::string &log)
{
    const size_t at = log.find("Error: ");
    if (at == std::string::npos)
        return "";
    const size_t end = log.find('\n', at);
    return log.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

// Plays one file as far as it goes; returns its outcome.
std::string play(const std::string &path)
{
    const auto started = std::chrono::steady_clock::now();
    std::string outcome;
    FakeJava &java = FakeJava::instance();
    java.reset();
    GstPlayerEngine *player = nullptr;
    EXPECT_EQ(1, GstPlayerCreate(&player));
    if (!player)
        return "not created";
    std::string log;
    {
        LogCapture capture;
        if (!GstPlayerOpen(player, ("file://" + path).c_str(), 0)) {
            outcome = "refused at open";
            EXPECT_EQ(0, GstPlayerClose(player));
        } else {
            {
                MainLoopThread loop(player);
                // Start is refused until the main loop runs and when the
                // pipeline failed; a failed file says so on the bus.
                const bool started_playing = wait_until(
                    [&] { return GstPlayerStart(player) == 1 || capture.contains("Error: "); },
                    std::chrono::seconds(10));
                const bool ended = wait_until(
                    [&] { return java.count("sendEndOfMedia") > 0 || capture.contains("Error: "); },
                    play_limit);
                outcome = !started_playing ? "never started"
                          : java.count("sendEndOfMedia") > 0 ? "played to its end"
                          : ended ? "failed while playing"
                                  : "still playing after the time limit";
                outcome += ", " + std::to_string(java.count("videoFrameUpdated")) + " frames";
            }
            EXPECT_EQ(1, GstPlayerClose(player)) << path;
        }
        log = capture.text();
    }
    EXPECT_EQ(1, GstPlayerRelease(&player)) << path;
    const std::string error = first_error(log);
    if (!error.empty())
        outcome += ", error \"" + error + "\"";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return outcome + " (" + std::to_string(ms.count()) + " ms)";
}

class DamagedMedia : public ::testing::TestWithParam<SourceClip> {};

TEST_P(DamagedMedia, EveryDamagedFileOpensPlaysAndClosesWithoutCrashOrHang)
{
    const SourceClip &clip = GetParam();
    if (clip.needs[0] != '\0') {
        GstElementFactory *factory = gst_element_factory_find(clip.needs);
        if (!factory)
            GTEST_SKIP() << clip.needs << " is not installed";
        gst_object_unref(factory);
    }
    const char *count_text = getenv("TESSEL_DAMAGED_FILES");
    const int files = count_text ? atoi(count_text) : 60;
    LogLevel level(MSG_ERROR);
    const std::string source = make_source(clip);
    const std::string original = read_file(source);
    ASSERT_FALSE(original.empty());
    fprintf(stderr, "%s: undamaged: %s\n", clip.name, play(source).c_str());

    Watchdog watchdog;
    uint32_t index = 0;
    while (std::string(source_clips[index].name) != clip.name)
        index++;
    Damage damage(15u + index);
    for (int i = 0; i < files; i++) {
        std::string bytes = original;
        const std::string how = damage.apply(bytes);
        const std::string path = temp_dir() + "/damaged-" + std::to_string(i) + "-" + clip.name;
        std::ofstream(path, std::ios::binary) << bytes;
        watchdog.begin(path + " (" + how + ")");
        const std::string outcome = play(path);
        fprintf(stderr, "%s #%d (%s): %s\n", clip.name, i, how.c_str(), outcome.c_str());
        std::remove(path.c_str());
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, DamagedMedia, ::testing::ValuesIn(source_clips),
                         [](const ::testing::TestParamInfo<SourceClip> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; c++)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
