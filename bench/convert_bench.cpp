// convert_image against libyuv (I420ToARGB, I420ToRAW), GStreamer's
// GstVideoConverter (I420 to BGRx and RGB) and a memcpy of the output size;
// NV12 and NV21 beside I420, and beside the NV12 to I420 pass GStreamer's
// converter made before the sink took NV12;
// at 320x240, 1280x720 and 1920x1080, one thread, plus the memory traffic of
// a conversion without arithmetic. Ends with the time ratios ours / libyuv,
// ours / GStreamer and against the memory yardsticks.
#include <benchmark/benchmark.h>
#include <gst/video/video.h>
#include <immintrin.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "converter.h"
#include "converter_frame.h"
#include "yuv_rows.h"

namespace {

struct Size {
    int width, height;
};
const Size kSizes[] = {{320, 240}, {1280, 720}, {1920, 1080}};

// A picture with smooth gradients and some noise, as I420 with the
// converter's plane layout (strides are multiples of 4 for these widths).
std::vector<uint8_t> make_i420(int width, int height)
{
    int cw = width / 2, ch = height / 2;
    std::vector<uint8_t> frame((size_t)width * height + 2 * (size_t)cw * ch);
    uint32_t noise = 12345;
    auto next = [&noise]() { return (noise = noise * 1103515245u + 12345u) >> 24; };
    for (int r = 0; r < height; r++)
        for (int x = 0; x < width; x++)
            frame[(size_t)r * width + x] = (uint8_t)(16 + (x * 219 / width + next() % 16) % 220);
    uint8_t *u = frame.data() + (size_t)width * height, *v = u + (size_t)cw * ch;
    for (int r = 0; r < ch; r++)
        for (int x = 0; x < cw; x++) {
            u[(size_t)r * cw + x] = (uint8_t)(16 + r * 224 / ch);
            v[(size_t)r * cw + x] = (uint8_t)(16 + x * 224 / cw);
        }
    return frame;
}

// The same picture in the layout of ipf: I420 and YV12 as make_i420 gives
// it (YV12 reads the planes the other way round), NV12 and NV21 with the
// chroma samples interleaved into one plane.
std::vector<uint8_t> make_frame(int ipf, int width, int height)
{
    std::vector<uint8_t> frame = make_i420(width, height);
    if (ipf != NV12 && ipf != NV21)
        return frame;
    const size_t luma = (size_t)width * height, chroma = luma / 4;
    std::vector<uint8_t> semi(frame.begin(), frame.begin() + luma);
    for (size_t i = 0; i < chroma; i++) {
        uint8_t u = frame[luma + i], v = frame[luma + chroma + i];
        semi.push_back(ipf == NV12 ? u : v);
        semi.push_back(ipf == NV12 ? v : u);
    }
    return semi;
}

std::string label(const char *what, const Size &s)
{
    return std::string(what) + "/" + std::to_string(s.width) + "x" + std::to_string(s.height);
}

// One frame and one converter (with its pixel store) per input code,
// output code and size, shared by every benchmark of that conversion: the
// I420 ones also serve libyuv and the memory yardstick, which read the same
// bytes and write into the same memory. At 1080p every one of them is bound
// by memory, and separate buffers would let the luck of each buffer's
// placement decide the ratio. Lives until the program ends.
struct Workspace {
    std::vector<uint8_t> frame;
    Converter *converter;
    const uint8_t *y() const { return frame.data(); }
    const uint8_t *u(Size s) const { return y() + (size_t)s.width * s.height; }
    const uint8_t *v(Size s) const { return u(s) + (size_t)(s.width / 2) * (s.height / 2); }
};

Workspace &workspace(int ipf, int opf, Size s)
{
    static std::map<std::tuple<int, int, int, int>, Workspace> all;
    auto key = std::make_tuple(ipf, opf, s.width, s.height);
    auto it = all.find(key);
    if (it == all.end()) {
        Converter *c = create_converter(ipf, opf);
        resize_converter(c, s.width, s.height);
        it = all.emplace(key, Workspace{make_frame(ipf, s.width, s.height), c}).first;
    }
    return it->second;
}

void run_convert_image(benchmark::State &state, const char *kernels, int ipf, int opf, Size s)
{
    init_converter_tables();
    if (!yuv_kernels_select(kernels)) {
        state.SkipWithError("kernel set not available on this CPU");
        return;
    }
    Workspace &w = workspace(ipf, opf, s);
    for (auto _ : state)
        benchmark::DoNotOptimize(convert_image(w.converter, w.frame.data(), w.converter->expected_size));
    yuv_kernels_select_best();
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

// A stream frame through convert_planar_frame with one colour set, on the
// fastest kernels: the same frame and store as convert_image I420.
void run_convert_planar_frame(benchmark::State &state, int colours, int opf, Size s)
{
    init_converter_tables();
    Workspace &w = workspace(I420, opf, s);
    PlanarFrameLayout layout;
    planar_frame_default_layout(I420, s.width, s.height, &layout);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            convert_planar_frame(w.converter, &layout, colours, w.frame.data(), w.frame.size()));
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

std::string planar_label(int colours, int opf)
{
    return std::string("convert_planar_frame ") + colour_set_name(colours) + " I420->" +
           (opf == INT_SRGB ? "INT_SRGB" : "BYTE_RGB");
}

// libyuv reads the frame convert_image I420 reads and writes into the
// store it writes.
void run_libyuv(benchmark::State &state, bool argb, Size s)
{
    Workspace &w = workspace(I420, argb ? INT_SRGB : BYTE_RGB, s);
    int bpp = argb ? 4 : 3, cw = s.width / 2;
    uint8_t *out = w.converter->pixels;
    for (auto _ : state) {
        if (argb)
            libyuv::I420ToARGB(w.y(), s.width, w.u(s), cw, w.v(s), cw, out, s.width * bpp, s.width,
                               s.height);
        else
            libyuv::I420ToRAW(w.y(), s.width, w.u(s), cw, w.v(s), cw, out, s.width * bpp, s.width,
                              s.height);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

// GStreamer's converter from input to format: I420 to RGB as a yardstick,
// NV12 to I420 as the pass videoconvert used to make in front of the sink.
void run_gst_converter(benchmark::State &state, GstVideoFormat input, GstVideoFormat format, Size s)
{
    gst_init(nullptr, nullptr);
    GstVideoInfo in, out;
    gst_video_info_set_format(&in, input, s.width, s.height);
    gst_video_info_set_format(&out, format, s.width, s.height);
    GstStructure *config = gst_structure_new("config", GST_VIDEO_CONVERTER_OPT_THREADS,
                                             G_TYPE_UINT, 1, NULL);
    GstVideoConverter *conv = gst_video_converter_new(&in, &out, config);
    std::vector<uint8_t> frame =
        make_frame(input == GST_VIDEO_FORMAT_NV12 ? NV12 : I420, s.width, s.height);
    GstBuffer *in_buf = gst_buffer_new_allocate(nullptr, in.size, nullptr);
    gst_buffer_fill(in_buf, 0, frame.data(), MIN(frame.size(), in.size));
    GstBuffer *out_buf = gst_buffer_new_allocate(nullptr, out.size, nullptr);
    GstVideoFrame in_frame, out_frame;
    gst_video_frame_map(&in_frame, &in, in_buf, GST_MAP_READ);
    gst_video_frame_map(&out_frame, &out, out_buf, GST_MAP_WRITE);
    for (auto _ : state)
        gst_video_converter_frame(conv, &in_frame, &out_frame);
    gst_video_frame_unmap(&out_frame);
    gst_video_frame_unmap(&in_frame);
    gst_buffer_unref(out_buf);
    gst_buffer_unref(in_buf);
    gst_video_converter_free(conv);
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

void run_memcpy(benchmark::State &state, int bpp, Size s)
{
    size_t n = (size_t)s.width * s.height * bpp;
    std::vector<uint8_t> src(n, 1), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

// The memory traffic of a conversion without its arithmetic: reads every
// byte of the I420 frame and writes 4 bytes a pixel (the values mean
// nothing). Where convert_image takes about as long, it is bound by memory,
// not by its arithmetic. Widths are multiples of 32 here.
__attribute__((target("avx2"))) void touch_like_a_conversion(const uint8_t *y, const uint8_t *u,
                                                              const uint8_t *v, uint8_t *out,
                                                              Size s)
{
    int cw = s.width / 2;
    for (int r = 0; r < s.height; r++) {
        const uint8_t *yr = y + (size_t)r * s.width;
        const uint8_t *ur = u + (size_t)(r / 2) * cw, *vr = v + (size_t)(r / 2) * cw;
        uint8_t *o = out + (size_t)r * s.width * 4;
        for (int x = 0; x < s.width; x += 32) {
            __m256i chroma = _mm256_set_m128i(_mm_loadu_si128((const __m128i *)(vr + x / 2)),
                                              _mm_loadu_si128((const __m128i *)(ur + x / 2)));
            __m256i t = _mm256_xor_si256(_mm256_loadu_si256((const __m256i *)(yr + x)), chroma);
            for (int k = 0; k < 4; k++)
                _mm256_storeu_si256((__m256i *)(o + 4 * x + 32 * k), t);
        }
    }
}

void run_memory_floor(benchmark::State &state, Size s)
{
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("needs AVX2");
        return;
    }
    Workspace &w = workspace(I420, INT_SRGB, s);
    uint8_t *out = w.converter->pixels;
    for (auto _ : state) {
        touch_like_a_conversion(w.y(), w.u(s), w.v(s), out, s);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

void register_all()
{
    init_converter_tables();
    const char *best = yuv_kernels_active()->name;
    static std::vector<std::string> kernel_names;
    const YuvRowKernels *sets[8];
    int n = yuv_kernels_for_cpu(sets, 8);
    for (int i = 0; i < n; i++)
        kernel_names.push_back(sets[i]->name);
    for (const Size &s : kSizes) {
        for (const std::string &k : kernel_names) {
            const char *name = k.c_str();
            std::string tag = k == best ? "" : "(" + k + ")";
            benchmark::RegisterBenchmark(label(("convert_image I420->INT_SRGB" + tag).c_str(), s).c_str(),
                                         run_convert_image, name, I420, INT_SRGB, s);
            benchmark::RegisterBenchmark(label(("convert_image YV12->INT_SRGB" + tag).c_str(), s).c_str(),
                                         run_convert_image, name, YV12, INT_SRGB, s);
            benchmark::RegisterBenchmark(label(("convert_image I420->BYTE_RGB" + tag).c_str(), s).c_str(),
                                         run_convert_image, name, I420, BYTE_RGB, s);
            benchmark::RegisterBenchmark(label(("convert_image YV12->BYTE_RGB" + tag).c_str(), s).c_str(),
                                         run_convert_image, name, YV12, BYTE_RGB, s);
            benchmark::RegisterBenchmark(label(("convert_image NV12->INT_SRGB" + tag).c_str(), s).c_str(),
                                         run_convert_image, name, NV12, INT_SRGB, s);
            benchmark::RegisterBenchmark(label(("convert_image NV21->INT_SRGB" + tag).c_str(), s).c_str(),
                                         run_convert_image, name, NV21, INT_SRGB, s);
            benchmark::RegisterBenchmark(label(("convert_image NV12->BYTE_RGB" + tag).c_str(), s).c_str(),
                                         run_convert_image, name, NV12, BYTE_RGB, s);
        }
        // Every colour set at 1080p, where the speed figures are read.
        for (int colours = 0; s.height == 1080 && colours < COLOUR_SET_COUNT; colours++) {
            for (int opf : {INT_SRGB, BYTE_RGB})
                benchmark::RegisterBenchmark(label(planar_label(colours, opf).c_str(), s).c_str(),
                                             run_convert_planar_frame, colours, opf, s);
        }
        benchmark::RegisterBenchmark(label("libyuv I420ToARGB", s).c_str(), run_libyuv, true, s);
        benchmark::RegisterBenchmark(label("libyuv I420ToRAW", s).c_str(), run_libyuv, false, s);
        benchmark::RegisterBenchmark(label("GstVideoConverter I420->BGRx", s).c_str(),
                                     run_gst_converter, GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_BGRx, s);
        benchmark::RegisterBenchmark(label("GstVideoConverter I420->RGB", s).c_str(),
                                     run_gst_converter, GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_RGB, s);
        benchmark::RegisterBenchmark(label("GstVideoConverter NV12->I420", s).c_str(),
                                     run_gst_converter, GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_I420, s);
        benchmark::RegisterBenchmark(label("memcpy 4 bytes/pixel", s).c_str(), run_memcpy, 4, s);
        benchmark::RegisterBenchmark(label("I420 read + 4 bytes/pixel write", s).c_str(),
                                     run_memory_floor, s);
        benchmark::RegisterBenchmark(label("memcpy 3 bytes/pixel", s).c_str(), run_memcpy, 3, s);
    }
}

// Prints the usual table, keeps the CPU time per iteration of every
// repetition of every benchmark, and ends with the ratios of the medians.
// CPU time rather than wall time: the benchmarks run on one thread, and on
// a shared machine the wall time also counts the time other processes held
// the core. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving (scripts/bench.sh does) so that a
// busy moment spreads over all benchmarks instead of hitting one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            double ns = r.GetAdjustedCPUTime() * to_ns(r.time_unit);
            if (r.run_type == Run::RT_Iteration)
                ns_[r.run_name.str()].push_back(ns);
            else if (r.aggregate_name == "median") /* --benchmark_report_aggregates_only */
                medians_[r.run_name.str()] = ns;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time ratios, medians of the repetitions (below 1.0: convert_image is faster)\n");
        for (const Size &s : kSizes) {
            ratio(s, "convert_image I420->INT_SRGB", "libyuv I420ToARGB");
            ratio(s, "convert_image YV12->INT_SRGB", "libyuv I420ToARGB");
            ratio(s, "convert_image I420->BYTE_RGB", "libyuv I420ToRAW");
            ratio(s, "convert_image YV12->BYTE_RGB", "libyuv I420ToRAW");
            ratio(s, "convert_image I420->INT_SRGB", "GstVideoConverter I420->BGRx");
            ratio(s, "convert_image I420->BYTE_RGB", "GstVideoConverter I420->RGB");
            ratio(s, "convert_image I420->INT_SRGB", "memcpy 4 bytes/pixel");
            ratio(s, "convert_image I420->INT_SRGB", "I420 read + 4 bytes/pixel write");
            ratio(s, "libyuv I420ToARGB", "I420 read + 4 bytes/pixel write");
            ratio(s, "convert_image I420->BYTE_RGB", "memcpy 3 bytes/pixel");
            ratio(s, "convert_image I420->INT_SRGB(c)", "libyuv I420ToARGB");
            ratio(s, "convert_image NV12->INT_SRGB", "convert_image I420->INT_SRGB");
            ratio(s, "convert_image NV21->INT_SRGB", "convert_image I420->INT_SRGB");
            ratio(s, "convert_image NV12->BYTE_RGB", "convert_image I420->BYTE_RGB");
        }
        // NV12 side by side with I420: one pass now, against the pass
        // GStreamer's converter made to I420 before ours.
        std::printf("\nNV12 against I420, ms per frame (medians)\n");
        for (const Size &s : kSizes) {
            double nv12 = median(label("convert_image NV12->INT_SRGB", s));
            double i420 = median(label("convert_image I420->INT_SRGB", s));
            double pass = median(label("GstVideoConverter NV12->I420", s));
            if (nv12 > 0 && i420 > 0 && pass > 0)
                std::printf("  %4dx%-4d NV12->INT_SRGB %7.3f  I420->INT_SRGB %7.3f  "
                            "before: NV12->I420 (GStreamer) + I420->INT_SRGB %7.3f\n",
                            s.width, s.height, nv12 / 1e6, i420 / 1e6, (pass + i420) / 1e6);
        }
        const Size &hd = kSizes[2];
        for (int colours = 0; colours < COLOUR_SET_COUNT; colours++) {
            ratio(hd, planar_label(colours, INT_SRGB).c_str(), "libyuv I420ToARGB");
            ratio(hd, planar_label(colours, BYTE_RGB).c_str(), "libyuv I420ToRAW");
        }
    }

private:
    static double to_ns(benchmark::TimeUnit unit)
    {
        return unit == benchmark::kMillisecond ? 1e6 : unit == benchmark::kMicrosecond ? 1e3 : 1;
    }
    double median(const std::string &name) const
    {
        auto it = ns_.find(name);
        if (it == ns_.end()) {
            auto m = medians_.find(name);
            return m == medians_.end() ? 0 : m->second;
        }
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }
    void ratio(const Size &s, const char *ours, const char *theirs)
    {
        double a = median(label(ours, s)), b = median(label(theirs, s));
        if (a <= 0 || b <= 0)
            return;
        std::printf("  %-9s %-48s / %-30s %6.3f  (%.3f ms / %.3f ms)\n",
                    (std::to_string(s.width) + "x" + std::to_string(s.height)).c_str(), ours, theirs,
                    a / b, a / 1e6, b / 1e6);
    }
    std::map<std::string, std::vector<double>> ns_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    register_all();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
