// Upload of converted frames into the host's AWT framebuffer agent. The
// agent is faked in this executable (its definitions win over the platform
// library's): it records every call, offers a configurable row stride, and
// can decline the bulk upload or fail allocation and locking.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "awt_agent_framebuffer.h"
#include "framebuffer_upload.h"
#include "tessel_log.h"

namespace {

// One fake framebuffer holds its size and a byte buffer of stride times height, and is freed
// through awtAgentFramebuffer_freeFrameBuffer.
struct FakeFramebuffer {
    int width, height;
    std::vector<uint8_t> memory;
};

// The fakes share this state with the running test through g_agent; each fake records its call in
// calls via saw, and the flags choose which step fails.
struct FakeAgent {
    int upload_result = 0;  // 0: takes the frame; else the caller copies
    int row_stride = 0;     // bytes; 0 means width * 4
    bool fail_alloc = false;
    bool fail_lock = false;
    JNIEnv *env_seen = nullptr;
    // Turns false the first time any fake receives an env other than env_seen and never turns
    // back, so TearDown can check every call at once.
    bool env_always_passed = true;
    std::vector<std::string> calls;
    // Framebuffers allocated and not yet freed; TearDown expects this to be empty.
    std::vector<FakeFramebuffer *> live;

    void saw(JNIEnv *env, const std::string &call)
    {
        if (env != env_seen)
            env_always_passed = false;
        calls.push_back(call);
    }
};

// Points at the current fixture's agent between SetUp and TearDown; the fakes dereference it
// without a check.
FakeAgent *g_agent = nullptr;

}  // namespace

extern "C" {

void *awtAgentFramebuffer_allocFrameBuffer(JNIEnv *env, int width, int height)
{
    g_agent->saw(env, "alloc " + std::to_string(width) + "x" + std::to_string(height));
    if (g_agent->fail_alloc)
        return nullptr;
    // With no stride set, a row is width*4 bytes, e.g. 1280 for width 320; a larger row_stride
    // leaves padding at the end of each row.
    int stride = g_agent->row_stride ? g_agent->row_stride : width * 4;
    // The 0xAB fill lets a test see which bytes the copy left untouched.
    auto *fb = new FakeFramebuffer{width, height, std::vector<uint8_t>((size_t)stride * height, 0xAB)};
    g_agent->live.push_back(fb);
    return fb;
}

void awtAgentFramebuffer_freeFrameBuffer(JNIEnv *env, void *framebuffer)
{
    auto *fb = static_cast<FakeFramebuffer *>(framebuffer);
    g_agent->saw(env, "free " + std::to_string(fb->width) + "x" + std::to_string(fb->height));
    for (size_t i = 0; i < g_agent->live.size(); i++) {
        if (g_agent->live[i] == fb)
            g_agent->live.erase(g_agent->live.begin() + (long)i);
    }
    delete fb;
}

// The two pointers are ignored; the call is recorded as upload, pixel count, reserved value and
// row length in words, e.g. upload 76800 0 320 for 320x240.
int awtAgentFramebuffer_uploadPixels(JNIEnv *env, void *, void *, int numpixels, int reserved,
                                     int row_words)
{
    g_agent->saw(env, "upload " + std::to_string(numpixels) + " " + std::to_string(reserved) +
                          " " + std::to_string(row_words));
    return g_agent->upload_result;
}

void *awtAgentFramebuffer_frameBufferLock(JNIEnv *env, void *framebuffer, int *stride)
{
    g_agent->saw(env, "lock");
    // A failed lock returns null before setting *stride.
    if (g_agent->fail_lock)
        return nullptr;
    auto *fb = static_cast<FakeFramebuffer *>(framebuffer);
    *stride = g_agent->row_stride ? g_agent->row_stride : fb->width * 4;
    return fb->memory.data();
}

void awtAgentFramebuffer_frameBufferUnlock(JNIEnv *env, void *)
{
    g_agent->saw(env, "unlock");
}

}  // extern "C"

namespace {

using Calls = std::vector<std::string>;

class FramebufferUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_converter_tables();
        agent_.env_seen = env_;
        g_agent = &agent_;
        saved_level_ = current_msg_level;
    }
    void TearDown() override
    {
        // Each converter's framebuffer is freed through the fake, so it leaves live, before the
        // converter is destroyed.
        for (Converter *c : converters_) {
            if (c->framebuffer)
                awtAgentFramebuffer_freeFrameBuffer(env_, c->framebuffer);
            destroy_converter(c);
        }
        EXPECT_TRUE(agent_.live.empty()) << "framebuffers leaked";
        EXPECT_TRUE(agent_.env_always_passed);
        current_msg_level = saved_level_;
        g_agent = nullptr;
    }

    // An INT_SRGB converter whose store holds a recognisable pattern.
    Converter *converter(int width, int height)
    {
        Converter *c = create_converter(I420, INT_SRGB);
        converters_.push_back(c);
        resize(c, width, height);
        return c;
    }
    // Fills the store with i*13+5 kept to its low byte, e.g. byte 20 holds 265 mod 256 = 9, so a
    // copied row can be told from the 0xAB fill and from other rows.
    static void resize(Converter *c, int width, int height)
    {
        resize_converter(c, width, height);
        for (int i = 0; i < c->pixels_size; i++)
            c->pixels[i] = (uint8_t)(i * 13 + 5);
    }

    // Runs one upload and returns the agent calls and log it caused.
    Calls upload(Converter *c, std::string *log = nullptr, int level = 3)
    {
        // Only this upload's calls are returned, and the level applies only to this upload; it is
        // set back before returning.
        agent_.calls.clear();
        current_msg_level = level;
        ::testing::internal::CaptureStdout();
        // Every upload, whether copied or not, is expected to return null.
        EXPECT_EQ(AWT_upload_pixels_to_framebuffer(env_, c), nullptr);
        std::string out = ::testing::internal::GetCapturedStdout();
        current_msg_level = saved_level_;
        if (log)
            *log = out;
        return agent_.calls;
    }

    // Searching again from at+1 counts overlapping matches, e.g. "aa" occurs twice in "aaa".
    static int count(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    // Used only as an identity that the fakes compare; nothing dereferences it.
    JNIEnv *env_ = reinterpret_cast<JNIEnv *>(0x5a5a0);
    FakeAgent agent_;
    std::vector<Converter *> converters_;
    int saved_level_ = 3;
};

TEST_F(FramebufferUpload, FirstUploadAllocatesAndOffersTheWholeFrame)
{
    Converter *c = converter(320, 240);
    std::string log;
    // 76800 is 320*240 pixels and 320 is the row length in 4-byte words; when the agent takes the
    // frame, there is no lock and no copy.
    EXPECT_EQ(upload(c, &log, MSG_TRACE1), (Calls{"alloc 320x240", "upload 76800 0 320"}));
    EXPECT_EQ(is_new_frame_ready(c), 1);
    EXPECT_EQ(c->framebuffer_width, 320);
    EXPECT_EQ(c->framebuffer_height, 240);
    ASSERT_NE(c->framebuffer, nullptr);
    EXPECT_NE(log.find("tessel dulo plugin: AWT_upload_pixels_to_framebuffer: 320x240\n"), std::string::npos);
    EXPECT_NE(log.find("AWT_upload_pixels_to_framebuffer: allocating awt framebuffer...\n"), std::string::npos);
    char writing[200];
    snprintf(writing, sizeof writing,
             "AWT_upload_pixels_to_framebuffer: writing 320x240 framebuffer %p through "
             "awtAgentFramebuffer_updatePixels\n",
             c->framebuffer);
    EXPECT_NE(log.find(writing), std::string::npos) << log;
    EXPECT_NE(log.find("AWT_upload_pixels_to_framebuffer: Finished\n"), std::string::npos);
    EXPECT_EQ(count(log, "UPLOAD LINE"), 0);
}

TEST_F(FramebufferUpload, NothingIsWrittenUntilThePreviousFrameWasPainted)
{
    Converter *c = converter(320, 240);
    upload(c);
    std::string log;
    // The first frame is still marked ready, so the second upload makes no agent call at all.
    EXPECT_EQ(upload(c, &log, MSG_TRACE1), Calls{});
    EXPECT_NE(log.find("(TRACE1)   "), std::string::npos);
    EXPECT_NE(log.find("AWT_upload_pixels_to_framebuffer: Finished, no new frame ready (nothing to do)\n"),
              std::string::npos);
    EXPECT_EQ(count(log, "\n"), 2) << log;

    c->new_frame_ready = 0;  // what a paint does
    EXPECT_EQ(upload(c), (Calls{"upload 76800 0 320"})) << "the framebuffer is reused";
}

TEST_F(FramebufferUpload, ANewSizeReplacesTheFramebufferEvenWithTheSameWidth)
{
    Converter *c = converter(320, 240);
    upload(c);
    c->new_frame_ready = 0;
    resize(c, 320, 180);
    // Only the height changed, yet the old framebuffer is freed and a new one allocated; 320*180
    // gives 57600 pixels.
    EXPECT_EQ(upload(c), (Calls{"free 320x240", "alloc 320x180", "upload 57600 0 320"}));
    EXPECT_EQ(c->framebuffer_height, 180);
}

TEST_F(FramebufferUpload, DeclinedUploadIsCopiedRowByRowWithTheAgentsStride)
{
    agent_.upload_result = 1;
    // 1344 is the 1280-byte row of 320 pixels plus 64 bytes of padding that the copy must not
    // touch.
    agent_.row_stride = 1344;
    Converter *c = converter(320, 240);
    EXPECT_EQ(upload(c), (Calls{"alloc 320x240", "upload 76800 0 320", "lock", "unlock"}));
    EXPECT_EQ(is_new_frame_ready(c), 1);
    auto *fb = static_cast<FakeFramebuffer *>(c->framebuffer);
    for (int r = 0; r < 240; r++) {
        const uint8_t *row = fb->memory.data() + (size_t)r * 1344;
        // Source rows sit 1280 bytes apart and destination rows 1344 apart; only the first 1280
        // bytes of each destination row must match.
        ASSERT_EQ(0, std::memcmp(row, c->pixels + (size_t)r * 1280, 1280)) << "row " << r;
        for (int i = 1280; i < 1344; i++)
            ASSERT_EQ(row[i], 0xAB) << "padding of row " << r << " overwritten";
    }
}

TEST_F(FramebufferUpload, TraceShowsOneUploadLinePerCopiedRow)
{
    // Any nonzero result, not only 1, makes the caller copy the rows itself.
    agent_.upload_result = 7;
    agent_.row_stride = 1344;
    Converter *c = converter(320, 240);
    std::string log;
    upload(c, &log, MSG_TRACE1);
    // One trace line per row: 240 for a height of 240.
    EXPECT_EQ(count(log, "]  === UPLOAD LINE ["), 240);
    auto *fb = static_cast<FakeFramebuffer *>(c->framebuffer);
    // "% 3d" puts a blank before a positive number: "[  0]", "[ 239]".
    char first[200], last[200];
    // 0x500 is the 1280-byte source stride and 0x540 is the agent's 1344.
    snprintf(first, sizeof first, " === UPLOAD LINE [  0]: src:%p (stride 0x500)  dst:%p (stride 0x540)\n",
             (void *)c->pixels, (void *)fb->memory.data());
    snprintf(last, sizeof last, " === UPLOAD LINE [ 239]: src:%p (stride 0x500)  dst:%p (stride 0x540)\n",
             (void *)(c->pixels + 239 * 1280), (void *)(fb->memory.data() + 239 * 1344));
    EXPECT_NE(log.find(first), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find(last), std::string::npos);
    size_t locking = log.find("AWT_upload_pixels_to_framebuffer: locking 320x240 framebuffer");
    size_t writing = log.find("AWT_upload_pixels_to_framebuffer: writing pixels...\n");
    size_t unlocking = log.find("AWT_upload_pixels_to_framebuffer: unlocking framebuffer\n");
    // The trace must show lock, then the writing message, then the rows from first to last, then
    // unlock.
    EXPECT_LT(locking, writing);
    EXPECT_LT(writing, log.find(first));
    EXPECT_LT(log.find(last), unlocking);

    c->new_frame_ready = 0;
    // At MSG_DEBUG3, the same copying upload is expected to write no log at all.
    upload(c, &log, MSG_DEBUG3);
    EXPECT_EQ(log, "");
}

TEST_F(FramebufferUpload, FailedLockWritesNothing)
{
    agent_.upload_result = 1;
    agent_.fail_lock = true;
    Converter *c = converter(64, 32);
    EXPECT_EQ(upload(c), (Calls{"alloc 64x32", "upload 2048 0 64", "lock"}));
    // A failed lock leaves the frame not ready, so the next upload tries again and reuses the
    // framebuffer without a new allocation.
    EXPECT_EQ(is_new_frame_ready(c), 0);
    agent_.fail_lock = false;
    EXPECT_EQ(upload(c), (Calls{"upload 2048 0 64", "lock", "unlock"})) << "the next frame tries again";
    EXPECT_EQ(is_new_frame_ready(c), 1);
}

TEST_F(FramebufferUpload, FailedAllocationIsRetriedAtTheNextUpload)
{
    agent_.fail_alloc = true;
    Converter *c = converter(64, 32);
    std::string log;
    EXPECT_EQ(upload(c, &log), (Calls{"alloc 64x32"}));
    EXPECT_NE(log.find("(ERROR)    "), std::string::npos);
    EXPECT_NE(log.find("AWT_upload_pixels_to_framebuffer: failed to allocate awt framebuffer\n"),
              std::string::npos);
    EXPECT_EQ(c->framebuffer, nullptr);
    // The requested size is kept although allocation failed; the retry allocates again because
    // framebuffer is null, with the size unchanged.
    EXPECT_EQ(c->framebuffer_width, 64);
    EXPECT_EQ(c->framebuffer_height, 32);
    EXPECT_EQ(is_new_frame_ready(c), 0);
    agent_.fail_alloc = false;
    EXPECT_EQ(upload(c), (Calls{"alloc 64x32", "upload 2048 0 64"}));
    EXPECT_EQ(is_new_frame_ready(c), 1);
}

TEST_F(FramebufferUpload, ConverterWithoutStoreIsSkipped)
{
    // Never resized, so the converter has no pixel store: the upload is expected to call no fake,
    // log a warning and leave no frame ready.
    Converter *c = create_converter(I420, INT_SRGB);
    converters_.push_back(c);
    std::string log;
    EXPECT_EQ(upload(c, &log), Calls{});
    EXPECT_EQ(is_new_frame_ready(c), 0);
    EXPECT_NE(log.find("(WARNING)  "), std::string::npos) << log;
}

using FramebufferUploadDeathTest = FramebufferUpload;

TEST_F(FramebufferUploadDeathTest, OnlyIntSrgbConvertersCanUpload)
{
    // A BYTE_RGB converter trips the assertion on the output format; the pattern escapes the
    // parentheses and asterisks of the message.
    Converter *c = create_converter(I420, BYTE_RGB);
    converters_.push_back(c);
    resize_converter(c, 4, 2);
    EXPECT_DEATH(AWT_upload_pixels_to_framebuffer(env_, c),
                 "src/native/display:[0-9]+:void\\* AWT_upload_pixels_to_framebuffer\\(JNIEnv\\*, "
                 "Converter\\*\\): assertion failed: \\(converter->opf == INT_SRGB\\)");
}

}  // namespace
