// End to end: a 1080p clip played through the player engine as fast as it
// decodes, against the same clip decoded by playbin into a plain fakesink
// with no conversion. Both report the CPU time of the whole process (every
// thread: demuxer, decoder, streaming thread, main loop) per frame, from the
// play request to the end of the stream; the difference is what the
// engine's frame path costs on top of decoding.
//
// Two clips are made at run time with GStreamer's own elements:
//   raw  - uncompressed I420 in Matroska: decoding is a demux and a copy, so
//          the engine's share stands out;
//   vp8  - VP8 in WebM (realtime encoder settings), a codec that decodes fast
//          in software.
//
// Clock: the engine's video sink synchronises to the pipeline clock, which
// would pace playback to the clip's frame rate. The benchmark turns `sync`
// off on that sink from outside after GstPlayerOpen (it finds the sink by
// its element name, "javavideosink"), so the engine's code is the code that
// ships; the plain pipeline's fakesink gets sync=false as well.
//
// No Java VM: GstPlayerInit gets a stand-in JNIEnv whose GetJavaVM fails, so
// the engine's call-backs find no VM and only log, and the log is set to
// critical messages only.
//
// The two ways alternate run by run; the table gives the median and, in
// brackets, the smallest value of the runs (on a shared machine other work
// only ever adds CPU time, through the caches).
//
// Usage: engine_bench [frames] [runs]   (defaults: 120 frames, 7 runs)
#include <glib/gstdio.h>
#include <gst/gst.h>
#include <jni.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GstPlayer.h"
#include "tessel_log.h"

namespace {

const char kSinkCaps[] = "video/x-raw(memory:SystemMemory),format=(string){I420,YV12}";

double cpu_seconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
           (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

bool run_to_end(const std::string &description)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "cannot build \"%s\": %s\n", description.c_str(),
                     error ? error->message : "?");
        g_clear_error(&error);
        return false;
    }
    g_clear_error(&error);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                 (GstMessageType)(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// Counts the buffers reaching a sink pad and signals the end of the stream.
struct SinkWatch {
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;
    std::atomic<int> frames{0};
    gulong probe_id = 0;
    GstPad *pad = nullptr; // our reference

    static GstPadProbeReturn on_data(GstPad *, GstPadProbeInfo *info, gpointer user_data)
    {
        SinkWatch *self = static_cast<SinkWatch *>(user_data);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
            self->frames++;
        } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->ended = true;
            self->ended_cv.notify_all();
        }
        return GST_PAD_PROBE_OK;
    }

    // Takes no reference to sink; keeps one to its pad until detach.
    void attach(GstElement *sink)
    {
        pad = gst_element_get_static_pad(sink, "sink");
        probe_id = gst_pad_add_probe(
            pad, (GstPadProbeType)(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            on_data, this, nullptr);
    }
    bool wait_end()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return ended_cv.wait_for(lock, std::chrono::minutes(5), [this] { return ended; });
    }
    void detach()
    {
        if (pad) {
            gst_pad_remove_probe(pad, probe_id);
            gst_object_unref(pad);
            pad = nullptr;
        }
    }
};

struct Sample {
    double cpu_ms_per_frame;
    int frames;
};

// The same clip through playbin into capsfilter ! fakesink (the engine's
// caps), with nothing done to the frames.
bool plain_run(const std::string &uri, Sample *out)
{
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    GError *error = nullptr;
    std::string desc = std::string("capsfilter caps=\"") + kSinkCaps +
                       "\" ! fakesink name=plainsink sync=false";
    GstElement *sink_bin = gst_parse_bin_from_description(desc.c_str(), TRUE, &error);
    g_clear_error(&error);
    if (!playbin || !sink_bin)
        return false;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(sink_bin), "plainsink");
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink_bin, NULL);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    gst_element_get_state(playbin, nullptr, nullptr, GST_CLOCK_TIME_NONE);

    SinkWatch watch;
    watch.attach(sink);
    double cpu0 = cpu_seconds();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    bool ended = watch.wait_end();
    double cpu1 = cpu_seconds();
    watch.detach();
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(playbin);
    int frames = watch.frames.load();
    if (!ended || frames == 0)
        return false;
    *out = {(cpu1 - cpu0) * 1e3 / frames, frames};
    return true;
}

// The clip through the engine: open (prerolls and converts the first frame),
// sync off, start, until the end of the stream, as the Java player drives it
// (a thread runs the engine's main loop).
bool engine_run(const std::string &uri, Sample *out)
{
    GstPlayerEngine *engine = nullptr;
    if (!GstPlayerCreate(&engine) || !GstPlayerOpen(engine, uri.c_str(), 0))
        return false;
    std::thread loop([engine] { GstPlayerRunMainLoop(engine); });
    GstElement *pipeline = engine->impl->pipeline;
    gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "javavideosink");
    bool ok = sink != nullptr;
    SinkWatch watch;
    double cpu0 = 0, cpu1 = 0;
    if (ok) {
        g_object_set(sink, "sync", FALSE, NULL);
        watch.attach(sink);
        while (!g_main_loop_is_running(engine->impl->loop))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cpu0 = cpu_seconds();
        ok = GstPlayerStart(engine) && watch.wait_end();
        cpu1 = cpu_seconds();
        watch.detach();
        gst_object_unref(sink);
    }
    GstPlayerStopMainLoop(engine);
    loop.join();
    GstPlayerClose(engine);
    GstPlayerRelease(&engine);
    int frames = watch.frames.load();
    if (!ok || frames == 0)
        return false;
    *out = {(cpu1 - cpu0) * 1e3 / frames, frames};
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

jint no_java_vm(JNIEnv *, JavaVM **)
{
    return JNI_ERR;
}

} // namespace

int main(int argc, char **argv)
{
    int frames = argc > 1 ? std::atoi(argv[1]) : 120;
    int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    if (frames < 2 || runs < 1) {
        std::fprintf(stderr, "usage: %s [frames >= 2] [runs >= 1]\n", argv[0]);
        return 2;
    }
    current_msg_level = MSG_CRITICAL;
    static JNINativeInterface_ functions = {};
    functions.GetJavaVM = no_java_vm;
    JNIEnv env;
    env.functions = &functions;
    GstPlayerInit(&env);

    gchar *dir = g_dir_make_tmp("tessel-engine-bench-XXXXXX", nullptr);
    if (!dir)
        return 1;
    const std::string source = "videotestsrc num-buffers=" + std::to_string(frames) +
                               " pattern=smpte horizontal-speed=8 ! "
                               "video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 ! ";
    struct Clip {
        const char *name;
        std::string tail;
        std::string path;
    } clips[] = {{"raw I420, Matroska", "matroskamux ! filesink location=", std::string(dir) + "/raw.mkv"},
                 {"VP8, WebM", "vp8enc deadline=1 cpu-used=16 threads=2 ! webmmux ! filesink location=",
                  std::string(dir) + "/vp8.webm"}};

    std::printf("1920x1080, %d frames a clip, %d runs each way; CPU time of all threads per frame,\n"
                "median [smallest] of the runs\n\n",
                frames, runs);
    std::printf("%-20s %18s %18s %18s\n", "clip", "plain ms/frame", "engine ms/frame",
                "engine - plain");
    int status = 0;
    for (Clip &clip : clips) {
        if (!run_to_end(source + clip.tail + clip.path)) {
            std::printf("%-22s cannot be made here\n", clip.name);
            status = 1;
            continue;
        }
        gchar *uri = gst_filename_to_uri(clip.path.c_str(), nullptr);
        std::vector<double> plain_cpu, engine_cpu;
        bool ok = true;
        for (int r = 0; r < runs && ok; r++) {
            Sample p, e;
            ok = plain_run(uri, &p) && engine_run(uri, &e);
            if (ok) {
                plain_cpu.push_back(p.cpu_ms_per_frame);
                engine_cpu.push_back(e.cpu_ms_per_frame);
            }
        }
        g_free(uri);
        std::remove(clip.path.c_str());
        if (!ok) {
            std::printf("%-22s a run failed\n", clip.name);
            status = 1;
            continue;
        }
        double p = median(plain_cpu), e = median(engine_cpu);
        double p_min = *std::min_element(plain_cpu.begin(), plain_cpu.end());
        double e_min = *std::min_element(engine_cpu.begin(), engine_cpu.end());
        std::printf("%-20s %8.3f [%6.3f] %8.3f [%6.3f] %8.3f [%6.3f]\n", clip.name, p, p_min, e,
                    e_min, e - p, e_min - p_min);
    }
    g_rmdir(dir);
    g_free(dir);
    return status;
}
