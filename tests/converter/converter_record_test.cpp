// The converter record: routine choice, plane geometry, store sizing, the
// queries, and the refusals (null assets, unsupported codes, contract
// violations, failing allocation).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "converter.h"
#include "host_vm.h"
#include "tessel_log.h"

// The host allocator, overridden in this executable so that a test can make
// it fail; everything else goes to malloc.
static bool g_fail_orvmalloc = false;
// Counts blocks handed out by Orvmalloc and not yet given back to Orvfree; the tests assert exact
// values, so every store the converter allocates or releases moves it by one.
static int g_live_blocks = 0;

extern "C" void *Orvmalloc(void *, size_t size)
{
    if (g_fail_orvmalloc)
        return nullptr;
    // A zero-byte request is raised to one byte, so a successful call returns a non-null block
    // that is counted and can be freed like any other.
    void *p = std::malloc(size ? size : 1);
    if (p)
        g_live_blocks++;
    return p;
}

extern "C" void Orvfree(void *block)
{
    // A null block changes nothing, which keeps the count balanced when a record without a store
    // is destroyed.
    if (block) {
        g_live_blocks--;
        std::free(block);
    }
}

namespace {

using ConverterPtr = std::unique_ptr<Converter, void (*)(Converter *)>;

// The deleter runs destroy_converter when the pointer leaves scope, including when an ASSERT
// returns early, so g_live_blocks falls back to zero between tests.
ConverterPtr make(int ipf, int opf)
{
    return ConverterPtr(create_converter(ipf, opf), destroy_converter);
}

// Captures the log lines written while it lives, at the given level.
class LogCapture {
public:
    // Raises or lowers the global log level and redirects stdout; finish must be called to restore
    // the saved level and collect the text before another capture starts.
    explicit LogCapture(int level) : saved_(current_msg_level)
    {
        current_msg_level = level;
        ::testing::internal::CaptureStdout();
    }
    std::string finish()
    {
        current_msg_level = saved_;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    int saved_;
};

struct RoutineCase {
    int ipf, opf;
    const char *routine;  // "yuv", "copy" or nullptr for none
};

TEST(ConverterRecord, CreateChoosesTheRoutineForEachPairOfCodes)
{
    const RoutineCase cases[] = {
        {YV12, INT_SRGB, "yuv"}, {I420, INT_SRGB, "yuv"}, {YV12, BYTE_RGB, "yuv"},
        {I420, BYTE_RGB, "yuv"}, {YV12, YV12, "copy"},    {I420, I420, "copy"},
        {INT_SRGB, INT_SRGB, "copy"}, {7, 7, "copy"},     {-1, -1, "copy"},
        {NV12, INT_SRGB, "yuv"}, {NV21, BYTE_RGB, "yuv"}, {NV12, NV12, "copy"},
        {YUY2, INT_SRGB, "yuv"}, {GRAY8, BYTE_RGB, "yuv"}, {RGB32, INT_SRGB, "yuv"},
        {BYTE_RGB, INT_SRGB, nullptr}, {YV12, I420, nullptr}, {P010_10LE + 1, INT_SRGB, nullptr},
        {-2, INT_SRGB, nullptr},  {YV12, -1, nullptr},    {I420, NV12, nullptr},
        {NV12, NV21, nullptr},
    };
    // Reference records whose routine pointers give the expected "yuv" and "copy" values; only the
    // pointers are compared.
    const ConverterPtr yuv = make(I420, INT_SRGB), copy = make(I420, I420);
    for (const RoutineCase &rc : cases) {
        SCOPED_TRACE(::testing::Message() << "ipf " << rc.ipf << " opf " << rc.opf);
        // The capture starts before create_converter so that its creation and refusal lines are
        // caught.
        LogCapture log(MSG_DEBUG1);
        ConverterPtr c = make(rc.ipf, rc.opf);
        std::string out = log.finish();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ipf, rc.ipf);
        EXPECT_EQ(c->opf, rc.opf);
        EXPECT_EQ(get_input_pixel_format(c.get()), rc.ipf);
        EXPECT_EQ(get_output_pixel_format(c.get()), rc.opf);
        char created[96];
        snprintf(created, sizeof created, "create_converter: Called with ipf:%02x opf:%02x\n",
                 rc.ipf, rc.opf);
        EXPECT_NE(out.find(created), std::string::npos) << out;
        // A pair with no routine still yields a record with both codes stored, a null routine and
        // an ERROR line with the codes in two-digit hex, e.g. ipf:03 opf:01 for YV12 to INT_SRGB.
        if (rc.routine == nullptr) {
            EXPECT_EQ(c->convert_func, nullptr);
            char none[128];
            snprintf(none, sizeof none,
                     "(ERROR)    [tid=0x%08lx] tessel dulo plugin: create_converter: ERROR: No "
                     "pixel converter available for ipf:%02x opf:%02x\n",
                     POSIXthreadGetSelf(), rc.ipf, rc.opf);
            EXPECT_NE(out.find(none), std::string::npos) << out;
        } else if (std::string(rc.routine) == "yuv") {
            EXPECT_EQ(c->convert_func, yuv->convert_func);
            EXPECT_NE(out.find("create_converter: Created YUV(planar)->RGB converter\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(c->convert_func, copy->convert_func);
            EXPECT_NE(out.find("create_converter: Created null (memcpy) converter\n"),
                      std::string::npos);
        }
        // If both references held the same routine, the pointer comparisons above would prove
        // nothing.
        EXPECT_NE(yuv->convert_func, copy->convert_func);
    }
}

TEST(ConverterRecord, FreshConverterIsEmpty)
{
    ConverterPtr c = make(I420, INT_SRGB);
    // With width and height still zero, only a 0x0 query matches.
    EXPECT_EQ(same_size(c.get(), 0, 0), 1);
    EXPECT_EQ(same_size(c.get(), 0, 2), 0);
    EXPECT_EQ(same_size(c.get(), 2, 0), 0);
    EXPECT_EQ(is_new_frame_ready(c.get()), 0);
    EXPECT_EQ(c->pixels, nullptr);
    EXPECT_EQ(c->framebuffer, nullptr);
    EXPECT_EQ(c->expected_size, 0);
}

struct GeometryCase {
    int ipf, opf, width, height;
    int u_offset, v_offset, expected_size;
    int numpixels, pixels_size, pixels_stride;
};

TEST(ConverterRecord, ResizeLaysOutPlanesAndStore)
{
    // Worked layout for YV12 174x100: the figures imply rows rounded up to a multiple of 4, so
    // luma takes 176*100 = 17600 and V starts there; chroma rows are 87 rounded to 88, 88*50 =
    // 4400, so U starts at 22000 and the frame is 26400. The INT_SRGB store is 174*100*4 = 69600
    // with stride 696. I420 swaps the U and V offsets; packed inputs leave offsets and
    // expected_size at 0.
    const GeometryCase cases[] = {
        // ipf  opf       w    h    u_off   v_off  expected  numpix  store   stride
        {YV12, INT_SRGB, 320, 240, 96000, 76800, 115200, 76800, 307200, 1280},
        {YV12, BYTE_RGB, 320, 240, 96000, 76800, 115200, 76800, 230400, 960},
        {I420, INT_SRGB, 320, 240, 76800, 96000, 115200, 76800, 307200, 1280},
        {YV12, INT_SRGB, 174, 100, 22000, 17600, 26400, 17400, 69600, 696},
        {I420, BYTE_RGB, 174, 100, 17600, 22000, 26400, 17400, 52200, 522},
        {YV12, INT_SRGB, 6, 2, 20, 16, 24, 12, 48, 24},
        {I420, I420, 176, 144, 25344, 31680, 38016, 25344, 50688, 176},
        {YV12, YV12, 2, 2, 12, 8, 16, 4, 16, 2},  // store holds the whole frame
        {I420, I420, 2, 2, 8, 12, 16, 4, 16, 2},
        {I420, INT_SRGB, 2, 2, 8, 12, 16, 4, 16, 8},
        {I420, INT_SRGB, 0, 0, 0, 0, 0, 0, 0, 0},
        {INT_SRGB, INT_SRGB, 320, 240, 0, 0, 0, 76800, 307200, 1280},
        {BYTE_RGB, BYTE_RGB, 4, 2, 0, 0, 0, 8, 24, 12},
    };
    for (const GeometryCase &g : cases) {
        SCOPED_TRACE(::testing::Message() << g.ipf << "->" << g.opf << " " << g.width << "x"
                                          << g.height);
        ConverterPtr c = make(g.ipf, g.opf);
        // Started after create_converter, so only the resize lines are captured.
        LogCapture log(MSG_DEBUG2);
        int size = resize_converter(c.get(), g.width, g.height);
        std::string out = log.finish();
        EXPECT_EQ(size, g.pixels_size);
        EXPECT_EQ(c->width, g.width);
        EXPECT_EQ(c->height, g.height);
        EXPECT_EQ(c->u_offset, g.u_offset);
        EXPECT_EQ(c->v_offset, g.v_offset);
        EXPECT_EQ(c->expected_size, g.expected_size);
        EXPECT_EQ(c->numpixels, g.numpixels);
        EXPECT_EQ(c->pixels_size, g.pixels_size);
        EXPECT_EQ(c->pixels_stride, g.pixels_stride);
        EXPECT_EQ(same_size(c.get(), g.width, g.height), 1);
        if (g.pixels_size > 0) {
            EXPECT_NE(c->pixels, nullptr);
        }
        char line[96];
        snprintf(line, sizeof line, "resize_converter: expected_size=%d\n", g.expected_size);
        EXPECT_NE(out.find(line), std::string::npos) << out;
        snprintf(line, sizeof line, "resize_converter:   pixels_size=%d\n", g.pixels_size);
        EXPECT_NE(out.find(line), std::string::npos) << out;
        bool planar_in = g.ipf == YV12 || g.ipf == I420;
        // Only YV12 and I420 inputs have planes to lay out; every other input logs the
        // unsupported-input line.
        EXPECT_EQ(out.find("unsupported input pixel format") == std::string::npos, planar_in);
    }
}

TEST(ConverterRecord, ResizeAlwaysReplacesTheStore)
{
    ConverterPtr c = make(I420, INT_SRGB);
    // An I420 4x2 record to INT_SRGB allocates one store of 4*2*4 = 32 bytes.
    resize_converter(c.get(), 4, 2);
    ASSERT_EQ(g_live_blocks, 1);
    resize_converter(c.get(), 4, 2);
    EXPECT_EQ(g_live_blocks, 1) << "the old store must be released";
    // 8x4 pixels times 4 bytes gives the 128-byte store checked below.
    resize_converter(c.get(), 8, 4);
    EXPECT_EQ(g_live_blocks, 1);
    EXPECT_EQ(c->pixels_size, 128);
    c.reset();
    EXPECT_EQ(g_live_blocks, 0) << "destroy releases the store";
}

TEST(ConverterRecord, UnsupportedOutputCodeKeepsTheStoreFieldsAndAllocatesNothing)
{
    // Code 9 has a routine ("yuv" for I420 input) but no output layout, so the resize can size the
    // frame yet not the store.
    ConverterPtr c = make(I420, 9);
    LogCapture log(MSG_WARNING);
    int size = resize_converter(c.get(), 8, 4);
    std::string out = log.finish();
    EXPECT_EQ(size, 0);
    EXPECT_EQ(c->pixels, nullptr);
    EXPECT_EQ(c->numpixels, 0);
    EXPECT_EQ(c->pixels_stride, 0);
    // 8x4 I420 is 32 luma bytes plus two 4x2 chroma planes of 8 bytes each, 48 in all.
    EXPECT_EQ(c->expected_size, 48);
    EXPECT_NE(out.find("(WARNING)  "), std::string::npos);
    EXPECT_NE(out.find("resize_converter: unsupported output pixel format 09\n"), std::string::npos);
    // The zero-sized store is reported with the same out-of-memory line as a failing allocation.
    EXPECT_NE(out.find("resize_converter: ERROR: Out of memory allocating pixel array\n"),
              std::string::npos);
    EXPECT_EQ(g_live_blocks, 0);
}

TEST(ConverterRecord, FailingAllocationLeavesNoStoreButReportsTheRequestedSize)
{
    ConverterPtr c = make(YV12, INT_SRGB);
    // This resize succeeds and leaves one block live before the failing one.
    resize_converter(c.get(), 4, 2);
    g_fail_orvmalloc = true;
    LogCapture log(MSG_ERROR);
    // 320x240 to INT_SRGB asks for 76800*4 = 307200 bytes; the old store is released before the
    // request, which is why no block stays live.
    int size = resize_converter(c.get(), 320, 240);
    std::string out = log.finish();
    g_fail_orvmalloc = false;
    EXPECT_EQ(size, 307200);
    EXPECT_EQ(c->pixels, nullptr);
    EXPECT_EQ(c->pixels_size, 307200);
    EXPECT_EQ(c->numpixels, 76800);
    EXPECT_EQ(g_live_blocks, 0);
    EXPECT_NE(out.find("resize_converter: ERROR: Out of memory allocating pixel array\n"),
              std::string::npos);

    // Conversions are refused until a resize succeeds.
    std::vector<uint8_t> frame(115200, 16);
    // With no store the conversion is refused, even though 115200 is the exact YV12 frame size.
    EXPECT_EQ(convert_image(c.get(), frame.data(), 115200), nullptr);
    resize_converter(c.get(), 320, 240);
    // Conversion is run only after the tables are built.
    init_converter_tables();
    EXPECT_EQ(convert_image(c.get(), frame.data(), 115200), c->pixels);
}

TEST(ConverterRecord, UnusableDimensionsGetNoStoreAndEveryConversionIsRefused)
{
    // Products that overflow 32 (or 64) bits, zero with a huge other side,
    // negative sides: no store, zero sizes, an ERROR naming the size, and
    // convert_image refuses before any row is touched.
    init_converter_tables();
    // Each pair is even on both sides, so it passes the odd-size assertion and reaches the size
    // checks: 65536*65536 is 2^32 pixels, 2*2^29 pixels times 4 bytes is 2^32 bytes, and a zero
    // side paired with 2^30 gives an empty frame.
    const int dims[][2] = {{65536, 65536}, {2, 1 << 29}, {-2, 2}, {2, -2}, {-4, -(1 << 30)},
                           {INT_MIN, 1073741914}, {1073741914, INT_MIN}, {0, 1 << 30},
                           {1 << 30, 0}, {0, 0}, {INT_MIN, INT_MIN}, {2147483646, 2}};
    std::vector<uint8_t> frame(64, 0);
    for (int opf : {INT_SRGB, BYTE_RGB, I420}) {
        for (const auto &d : dims) {
            SCOPED_TRACE(::testing::Message() << opf << " " << d[0] << "x" << d[1]);
            ConverterPtr c = make(I420, opf);
            LogCapture log(MSG_ERROR);
            EXPECT_EQ(resize_converter(c.get(), d[0], d[1]), 0);
            std::string out = log.finish();
            EXPECT_EQ(c->pixels, nullptr);
            EXPECT_EQ(c->numpixels, 0);
            EXPECT_EQ(c->pixels_stride, 0);
            char line[96];
            snprintf(line, sizeof line, "resize_converter: ERROR: no pixel array for %dx%d\n",
                     d[0], d[1]);
            EXPECT_NE(out.find(line), std::string::npos) << out;
            // The size passed is the record's own expected_size, so the size assertion cannot fire
            // and the refusal comes from the missing store.
            EXPECT_EQ(convert_image(c.get(), frame.data(), c->expected_size), nullptr);
        }
    }
    EXPECT_EQ(g_live_blocks, 0);
}

TEST(ConverterRecord, NullAssetsAreRefused)
{
    init_converter_tables();
    ConverterPtr unsized = make(I420, INT_SRGB);
    ConverterPtr no_routine = make(BYTE_RGB, INT_SRGB);
    // BYTE_RGB to INT_SRGB has no routine, but the resize still allocates a store, so this record
    // fails only on its routine.
    resize_converter(no_routine.get(), 4, 2);
    ASSERT_NE(no_routine->pixels, nullptr);
    std::vector<uint8_t> frame(64, 0);
    for (Converter *c : {(Converter *)nullptr, unsized.get(), no_routine.get()}) {
        LogCapture log(MSG_ERROR);
        // Size 0 equals the expected_size of both non-null records: an unsized record has 0, and a
        // BYTE_RGB input lays out no planes; so each refusal comes from the null-asset check, not
        // the size assertion.
        EXPECT_EQ(convert_image(c, frame.data(), 0), nullptr);
        std::string out = log.finish();
        EXPECT_NE(out.find("(ERROR)    [tid=0x"), std::string::npos);
        EXPECT_NE(out.find("] tessel dulo plugin: convert_image: ERROR: Null Asset in conversion, "
                           "can't convert\n"),
                  std::string::npos)
            << out;
    }
}

using ConverterContractDeathTest = ::testing::Test;

TEST_F(ConverterContractDeathTest, OddDimensionsAbortTheResize)
{
    const char *want =
        "src/native/converter:[0-9]+:gint resize_converter\\(Converter\\*, gint, gint\\): "
        "assertion failed: \\(width%2 == 0 && height%2 == 0\\)";
    // {-3, 2} fails too, because -3 % 2 is -1 in C++.
    const int dims[][2] = {{3, 2}, {2, 3}, {-3, 2}, {175, 100}};
    for (const auto &d : dims) {
        EXPECT_DEATH(
            {
                ConverterPtr c = make(I420, INT_SRGB);
                resize_converter(c.get(), d[0], d[1]);
            },
            want);
    }
}

TEST_F(ConverterContractDeathTest, WrongFrameSizeAbortsTheConversion)
{
    init_converter_tables();
    ConverterPtr c = make(I420, INT_SRGB);
    // 4x2 I420 is 8 luma bytes plus two chroma planes of 4 each, an expected_size of 16, so 15 and
    // 17 both miss it by one.
    resize_converter(c.get(), 4, 2);
    std::vector<uint8_t> frame(64, 0);
    const char *want = "src/native/converter:[0-9]+:void\\* convert_image\\(Converter\\*, void\\*, "
                       "gint\\): assertion failed: \\(image_size == converter->expected_size\\)";
    EXPECT_DEATH(convert_image(c.get(), frame.data(), 15), want);
    EXPECT_DEATH(convert_image(c.get(), frame.data(), 17), want);
}

TEST_F(ConverterContractDeathTest, YuvRoutineRefusesOtherOutputCodes)
{
    init_converter_tables();
    ConverterPtr c = make(I420, INT_SRGB);
    resize_converter(c.get(), 4, 2);
    // The frame below is exactly 16 bytes, so the size assertion passes and the abort comes from
    // the YUV routine's own output check.
    c->opf = YV12;  // only reachable by tampering with the record
    std::vector<uint8_t> frame(16, 0);
    EXPECT_DEATH(convert_image(c.get(), frame.data(), 16),
                 "void\\* YUV_Planar_to_RGB_converter\\(Converter\\*, void\\*, gint\\): "
                 "assertion failed: \\(converter->opf == BYTE_RGB \\|\\| converter->opf == "
                 "INT_SRGB\\)");
}

}  // namespace
