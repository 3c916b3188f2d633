// Shared pieces of the engine tests: a capture of the log, media clips made
// with GStreamer's own elements at test time, and a main-loop thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "GstPlayer.h"

// Redirects standard output (where the log goes) into a file while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const;
    bool contains(const std::string &needle) const { return text().find(needle) != std::string::npos; }
    int count(const std::string &needle) const;

private:
    int saved_fd_;
    std::string path_;
};

// Sets current_msg_level for the scope.
class LogLevel {
public:
    explicit LogLevel(int level);
    ~LogLevel();

private:
    int saved_;
};

enum class Clip {
    AudioVideo,    // Theora 160x120 with a Vorbis tone in Ogg, 1 s
    VideoOnly,     // Theora 160x120 in Ogg, 1 s, no audio
    RawI420,       // uncompressed I420 64x48 in Matroska, 3 frames: known pixels
    RawYV12,       // the same as YV12
    RawI420Large,  // uncompressed I420 320x240 in Matroska, 5 frames
    OddSize,       // Theora 66x49 in Ogg
    Truncated,     // the first half of AudioVideo
    Corrupt,       // bytes that are no media at all
    Missing,       // a path where no file is
};

// This process's temp folder for the clips it makes.
std::string temp_dir();

// Runs a gst-launch style description to its end; fails the test on error.
void run_pipeline(const std::string &description);

// Plays a built pipeline until its end of stream, an error or timeout
// seconds, then sets it to NULL (the caller keeps its reference). Returns
// an empty string at the end of stream, else why it stopped.
std::string play_to_end(GstElement *pipeline, int timeout_seconds);

// The number of threads of this process.
int thread_count();

// file:// URI of the clip, made on first use in this process's temp folder.
std::string clip_uri(Clip clip);

// A clip made once per process by a gst-launch style description in which
// OUT stands for the file's path (file_name inside the test's temp folder);
// returns its file:// URI.
std::string made_clip_uri(const std::string &file_name, const std::string &description);

// The first frame that the raw clips hold (videotestsrc's SMPTE pattern),
// as the raw planar bytes of the given format ("I420" or "YV12").
std::string raw_reference_frame(const std::string &format, int width, int height);

// The bytes of the engine's current frame (the converter's store), read
// under frame_lock; empty when there is no frame or it has no data.
std::string current_frame_bytes(GstPlayerEngine *engine);

// The engine's current frame, read under frame_lock: to compare or test for
// NULL only (the streaming thread may replace and free it at any time).
const void *current_frame_address(GstPlayerEngine *engine);

// Polls pred every few milliseconds until it holds or timeout passes.
bool wait_until(const std::function<bool()> &pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs GstPlayerRunMainLoop on a thread of its own, as the Java side does.
class MainLoopThread {
public:
    explicit MainLoopThread(GstPlayerEngine *engine);
    ~MainLoopThread(); // stops the loop if still running
    void stop();

private:
    GstPlayerEngine *engine_;
    std::thread thread_;
};

// Whether any of the audio sinks the engine tries can open its device here.
bool machine_has_usable_audio_sink();
