// The yardstick of the video benchmark (VideoBench): a clip played by a plain
// playbin in real time, decoded into a fakesink with sync=true (audio, if
// any, into another), no conversion and no Java. Measures itself from the
// play request to the end of the stream and prints the same RESULT line as
// the Java configurations: buffers that reached the sink (the prerolled one
// included, which the sink renders again without a second buffer), process CPU time,
// wall time and resident memory at the end.
//
// The CPU time at half the clip's frames is printed too (half_frames,
// half_cpu_ns), as the Java configurations do.
//
// With a third argument, the video goes to that sink instead (ximagesink:
// GStreamer's own window, the yardstick of showing frames).
//
// Usage: video_bench_plain FILE-OR-URI FRAMES [VIDEO-SINK]
#include <gst/gst.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::atomic<long> buffers{0};
long half_at = -1;                    /* buffers after which half_cpu is taken */
std::atomic<long long> half_cpu{-1};  /* CPU time then, from the play request */
long long cpu_start = 0;

long long cpu_ns()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
}

long rss_kb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

GstPadProbeReturn count_buffer(GstPad *, GstPadProbeInfo *, gpointer)
{
    if (buffers.fetch_add(1) + 1 == half_at)
        half_cpu.store(cpu_ns() - cpu_start);
    return GST_PAD_PROBE_OK;
}

// Waits for one of the message types; returns false on error or timeout.
bool wait_for(GstElement *pipeline, GstMessageType type)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                 static_cast<GstMessageType>(type | GST_MESSAGE_ERROR));
    bool ok = msg && GST_MESSAGE_TYPE(msg) == type;
    if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(msg, &error, nullptr);
        std::fprintf(stderr, "error: %s\n", error ? error->message : "?");
        g_clear_error(&error);
    }
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE-OR-URI FRAMES [VIDEO-SINK]\n", argv[0]);
        return 2;
    }
    half_at = std::atol(argv[2]) / 2;
    gchar *uri = gst_uri_is_valid(argv[1]) ? g_strdup(argv[1]) : gst_filename_to_uri(argv[1], nullptr);
    GstElement *pipeline = gst_element_factory_make("playbin", nullptr);
    GstElement *video = gst_element_factory_make(argc > 3 ? argv[3] : "fakesink", nullptr);
    GstElement *audio = gst_element_factory_make("fakesink", nullptr);
    if (!uri || !pipeline || !video || !audio)
        return 1;
    g_object_set(video, "sync", TRUE, nullptr);
    g_object_set(audio, "sync", TRUE, nullptr);
    g_object_set(pipeline, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
    GstPad *pad = gst_element_get_static_pad(video, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, count_buffer, nullptr, nullptr);
    gst_object_unref(pad);

    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (gst_element_get_state(pipeline, nullptr, nullptr, 30 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS)
        return 1;
    cpu_start = cpu_ns();
    const long long cpu0 = cpu_start;
    const auto wall0 = std::chrono::steady_clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const bool ended = wait_for(pipeline, GST_MESSAGE_EOS);
    const long long cpu = cpu_ns() - cpu0;
    const long long wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("RESULT frames=%ld cpu_ns=%lld wall_ns=%lld rss_kb=%ld half_frames=%ld half_cpu_ns=%lld\n",
                buffers.load(), cpu, wall, rss_kb(), half_cpu.load() < 0 ? -1L : half_at, half_cpu.load());
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    g_free(uri);
    return ended ? 0 : 1;
}
