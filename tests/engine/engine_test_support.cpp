/*
 * Supports the engine tests: it builds test clips by running GStreamer pipelines that write into
 * one temporary directory per process, and caches each clip's file URI so a clip is made at most
 * once. It also captures what the process writes to standard output, sets the log level for a
 * scope, polls a condition until a deadline and runs a player's main loop on its own thread. The
 * test `main` initializes the engine once, before any test runs, and deletes the temporary
 * directory after all of them.
 */
#include "engine_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "engine_internal.h"
#include "fake_jni.h"
#include "tessel_log.h"

std::string temp_dir()
{
    // The lambda runs once per process, on the first call. `mkdtemp` replaces the X's with a
    // unique name; if it fails, "/tmp" is used instead, and `main` then leaves that directory
    // alone.
    static std::string dir = [] {
        char pattern[] = "/tmp/tessel-engine-test-XXXXXX";
        const char *made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

std::string play_to_end(GstElement *pipeline, int timeout_seconds)
{
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Blocks for at most `timeout_seconds` waiting for end of stream or an error. The result is
    // empty on end of stream, "timeout" when no message came, or the error's text otherwise.
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, timeout_seconds * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    std::string why = msg ? "" : "timeout";
    if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError *err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        why = err->message;
        g_error_free(err);
    }
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // The pipeline goes back to NULL on every path, so the caller can unref it straight away.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return why;
}

void run_pipeline(const std::string &description)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    // An ASSERT in a void function returns only from this function; the calling test goes on, with
    // the failure recorded.
    ASSERT_TRUE(pipeline) << description << ": " << (error ? error->message : "?");
    if (error)
        g_error_free(error);
    const std::string why = play_to_end(pipeline, 120);
    gst_object_unref(pipeline);
    ASSERT_TRUE(why.empty()) << description << ": " << why;
}

// Counts the entries of /proc/self/task, which hold one per thread of this process, skipping names
// that start with a dot ("." and ".."). The result is 0 when the directory can't be opened.
int thread_count()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

namespace {

// Writes the file anew on every call; clip_uri holds the cache.
std::string make_clip(Clip clip)
{
    const std::string dir = temp_dir();
    switch (clip) {
    case Clip::AudioVideo: {
        const std::string path = dir + "/av.ogg";
        // Both streams last one second: 10 frames at 10/1 for video, and 10 buffers of 4410
        // samples at 44100 Hz for audio.
        run_pipeline("videotestsrc num-buffers=10 ! video/x-raw,width=160,height=120,framerate=10/1 ! "
                     "theoraenc ! oggmux name=mux ! filesink location=" + path +
                     " audiotestsrc num-buffers=10 samplesperbuffer=4410 ! audio/x-raw,rate=44100 ! "
                     "audioconvert ! vorbisenc ! mux.");
        return path;
    }
    case Clip::VideoOnly: {
        const std::string path = dir + "/video.ogg";
        run_pipeline("videotestsrc num-buffers=10 ! video/x-raw,width=160,height=120,framerate=10/1 ! "
                     "theoraenc ! oggmux ! filesink location=" + path);
        return path;
    }
    case Clip::RawI420:
    case Clip::RawYV12: {
        const std::string format = clip == Clip::RawI420 ? "I420" : "YV12";
        const std::string path = dir + "/raw-" + format + ".mkv";
        run_pipeline("videotestsrc pattern=smpte num-buffers=3 ! video/x-raw,format=" + format +
                     ",width=64,height=48,framerate=10/1 ! matroskamux ! filesink location=" + path);
        return path;
    }
    case Clip::RawI420Large: {
        const std::string path = dir + "/raw-large.mkv";
        run_pipeline("videotestsrc num-buffers=5 ! video/x-raw,format=I420,width=320,height=240,framerate=10/1 ! "
                     "matroskamux ! filesink location=" + path);
        return path;
    }
    case Clip::OddSize: {
        const std::string path = dir + "/odd.ogg";
        run_pipeline("videotestsrc num-buffers=5 ! video/x-raw,width=66,height=49,framerate=10/1 ! "
                     "theoraenc ! oggmux ! filesink location=" + path);
        return path;
    }
    case Clip::Truncated: {
        // Keeps the first half of a valid audio and video file, so the stream breaks off partway
        // through.
        const std::string whole = make_clip(Clip::AudioVideo);
        const std::string path = dir + "/truncated.ogg";
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        return path;
    }
    case Clip::Corrupt: {
        const std::string path = dir + "/corrupt.ogg";
        std::string bytes(20000, '\0');
        // A linear congruential generator with a fixed seed, so the same 20000 bytes come out on
        // every run. Each byte takes the low 8 bits of `state >> 16`.
        unsigned state = 12345;
        for (auto &b : bytes) {
            state = state * 1103515245u + 12345u;
            b = static_cast<char>(state >> 16);
        }
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    case Clip::Missing:
        // Nothing is ever written at this path.
        return dir + "/no-such-clip.ogg";
    }
    return {};
}

} // namespace

std::string clip_uri(Clip clip)
{
    // The lock is held while the clip is built, so two threads asking for the same clip wait for a
    // single build instead of both writing the file.
    static std::mutex mutex;
    static std::map<Clip, std::string> made;
    std::lock_guard<std::mutex> guard(mutex);
    auto it = made.find(clip);
    if (it == made.end())
        it = made.emplace(clip, "file://" + make_clip(clip)).first;
    return it->second;
}

std::string made_clip_uri(const std::string &file_name, const std::string &description)
{
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> guard(mutex);
    auto it = made.find(file_name);
    if (it == made.end()) {
        const std::string path = temp_dir() + "/" + file_name;
        std::string text = description;
        // The next search starts after the path just inserted, so an "OUT" inside the path itself
        // is not replaced again. For example, "a OUT b OUT" becomes "a <path> b <path>".
        for (size_t at = text.find("OUT"); at != std::string::npos; at = text.find("OUT", at + path.size()))
            text.replace(at, 3, path);
        run_pipeline(text);
        it = made.emplace(file_name, "file://" + path).first;
    }
    return it->second;
}

std::string raw_reference_frame(const std::string &format, int width, int height)
{
    // Filled on the streaming thread. GStreamer orders that against this
    // thread with locks ThreadSanitizer does not see: the frame goes under a
    // lock of ours.
    struct Shared {
        std::mutex mutex;
        std::string frame;
    } shared;
    // No error is collected, so an invalid format or size leaves `pipeline` null.
    GstElement *pipeline = gst_parse_launch(
        ("videotestsrc pattern=smpte num-buffers=1 ! video/x-raw,format=" + format + ",width=" +
         std::to_string(width) + ",height=" + std::to_string(height) + " ! fakesink name=sink signal-handoffs=true")
            .c_str(),
        nullptr);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff",
                     G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *, gpointer data) {
                         GstMapInfo map;
                         gst_buffer_map(buffer, &map, GST_MAP_READ);
                         std::string bytes(reinterpret_cast<char *>(map.data), map.size);
                         gst_buffer_unmap(buffer, &map);
                         auto *s = static_cast<Shared *>(data);
                         std::lock_guard<std::mutex> guard(s->mutex);
                         s->frame.swap(bytes);
                     }),
                     &shared);
    gst_object_unref(sink);
    shared.mutex.lock(); // publishes the empty frame to the streaming thread
    shared.mutex.unlock();
    play_to_end(pipeline, 30);
    gst_object_unref(pipeline);
    // The pipeline is in NULL by now, so no handoff can follow. The result is empty if no buffer
    // ever arrived.
    std::lock_guard<std::mutex> guard(shared.mutex);
    return shared.frame;
}

std::string current_frame_bytes(GstPlayerEngine *engine)
{
    std::string bytes;
    // The buffer is copied under `frame_lock`, so the sink can't replace or free it partway
    // through the copy. The result is empty when there is no frame or mapping fails.
    engine_mutex_lock(&engine->frame_lock);
    GstBuffer *frame = engine->javaSinkPriv.current_frame;
    GstMapInfo map;
    if (frame && gst_buffer_map(frame, &map, GST_MAP_READ)) {
        bytes.assign(reinterpret_cast<const char *>(map.data), map.size);
        gst_buffer_unmap(frame, &map);
    }
    engine_mutex_unlock(&engine->frame_lock);
    return bytes;
}

const void *current_frame_address(GstPlayerEngine *engine)
{
    // Only the address is read under the lock, and nothing holds the buffer once the lock is
    // released.
    engine_mutex_lock(&engine->frame_lock);
    const void *frame = engine->javaSinkPriv.current_frame;
    engine_mutex_unlock(&engine->frame_lock);
    return frame;
}

LogCapture::LogCapture()
{
    char pattern[] = "/tmp/tessel-log-XXXXXX";
    const int fd = mkstemp(pattern);
    path_ = pattern;
    // Flushing first sends output already buffered to the real standard output, not to the
    // capture. `saved_fd_` keeps that original descriptor for the destructor.
    fflush(stdout);
    saved_fd_ = dup(1);
    dup2(fd, 1);
    // After `dup2`, descriptor 1 refers to the file, so the original descriptor can be closed.
    close(fd);
}

LogCapture::~LogCapture()
{
    // The text is read while descriptor 1 still points at the file; the flush inside `text()`
    // pushes the last buffered output into the capture.
    const std::string captured = text();
    dup2(saved_fd_, 1);
    close(saved_fd_);
    unlink(path_.c_str());
    // A failing test's messages went into the capture too: show them.
    if (::testing::Test::HasFailure())
        std::fwrite(captured.data(), 1, captured.size(), stdout);
}

std::string LogCapture::text() const
{
    // Without this flush, output still held in stdio's buffer would be missing from the file.
    fflush(stdout);
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int LogCapture::count(const std::string &needle) const
{
    const std::string t = text();
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1))
        n++;
    return n;
}

// The level is read by the library's threads as they run: stored as
// nativeSetLoggingLevel stores it.
LogLevel::LogLevel(int level) : saved_(tessel_log_level())
{
    __atomic_store_n(&current_msg_level, level, __ATOMIC_RELAXED);
}
LogLevel::~LogLevel() { __atomic_store_n(&current_msg_level, saved_, __ATOMIC_RELAXED); }

bool wait_until(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms. The predicate is checked at least once, and the result is false only when
    // it is still false after the deadline has passed.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

MainLoopThread::MainLoopThread(GstPlayerEngine *engine) : engine_(engine)
{
    thread_ = std::thread([engine] { GstPlayerRunMainLoop(engine); });
    // Quitting a loop before it runs would be lost: wait until it runs.
    wait_until([engine] { return g_main_loop_is_running(engine_loop(engine)); });
}

MainLoopThread::~MainLoopThread() { stop(); }

// Safe to call more than once: after the join, `joinable()` is false. The join returns only once
// GstPlayerStopMainLoop has made GstPlayerRunMainLoop return.
void MainLoopThread::stop()
{
    if (!thread_.joinable())
        return;
    GstPlayerStopMainLoop(engine_);
    thread_.join();
}

bool machine_has_usable_audio_sink()
{
    // Tries each sink in turn. One that can be created but can't reach READY, for example when it
    // has no device, does not count.
    for (const char *name : {"pulsesink", "alsasink", "osssink"}) {
        GstElement *sink = gst_element_factory_make(name, nullptr);
        if (!sink)
            continue;
        // Takes ownership of the floating reference, so the unref below frees the element.
        gst_object_ref_sink(sink);
        const bool usable = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
        if (usable)
            return true;
    }
    return false;
}

// One start-up per process, as nativeInit does it, with the recording VM.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests skips engine start-up, and no clips or temporary directory are made.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    GstPlayerInit(FakeJava::instance().env());
    const int rc = RUN_ALL_TESTS();
    const std::string dir = temp_dir();
    // Only the directory `mkdtemp` made is removed, never the "/tmp" fallback.
    if (dir != "/tmp")
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    return rc;
}
