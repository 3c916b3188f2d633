// The leveled log: line shape, tags, thresholds, and that a filtered
// message does no work at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tessel_log.h"

namespace {
// Counts the calls to POSIXthreadGetSelf, so a test can tell whether a log call fetched the thread
// id. SetUp resets it to zero.
int thread_id_calls = 0;
}

// Host function replaced by the test program: a fixed id, counted.
extern "C" unsigned long POSIXthreadGetSelf(void)
{
    ++thread_id_calls;
    // This fixed id appears in every expected line as tid=0x00000abc, padded to eight hex digits.
    return 0xabcUL;
}

namespace {

// Runs fn with standard output sent to a temporary file and returns what it wrote.
template <typename Fn>
std::string capture_stdout(Fn fn)
{
    // Flushing first keeps output buffered before fn from landing in the capture. The flush after
    // fn moves fn's buffered output into the file before stdout is restored.
    fflush(stdout);
    FILE *tmp = tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(tmp), STDOUT_FILENO);
    fn();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    rewind(tmp);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0)
        out.append(buf, n);
    fclose(tmp);
    return out;
}

class LogTest : public ::testing::Test {
protected:
    // Saving and restoring the global threshold keeps one test's level from reaching the next.
    // StartsAtLevelThree therefore sees the starting value.
    void SetUp() override { saved_level_ = current_msg_level; thread_id_calls = 0; }
    void TearDown() override { current_msg_level = saved_level_; }
    int saved_level_ = 0;
};

TEST_F(LogTest, StartsAtLevelThree)
{
    EXPECT_EQ(current_msg_level, 3);
}

TEST_F(LogTest, LineShapeIsPrefixTagThreadIdMessage)
{
    current_msg_level = 7;
    std::string out = capture_stdout([] { TLOG(MSG_DEBUG1, "[%d]GPEcreateEngine: Created GStreamer engine %s\n", 1, "x"); });
    // A line is the fixed prefix, the tag padded to 11 characters, the thread id, then the
    // formatted message.
    EXPECT_EQ(out, "ZUDADERER(DEBUG1)   [tid=0x00000abc] [1]GPEcreateEngine: Created GStreamer engine x\n");
}

struct LevelCase {
    int level;
    const char *tag;
};

// Which levels each threshold lets through, and each tag exactly as written.
TEST_F(LogTest, EachLevelHasItsTagAndThreshold)
{
    const LevelCase levels[] = {
        {MSG_CRITICAL, "(CRITICAL) "}, {MSG_ERROR, "(ERROR)    "}, {MSG_WARNING, "(WARNING)  "},
        {MSG_DEBUG1, "(DEBUG1)   "},   {MSG_DEBUG2, "(DEBUG2)   "}, {MSG_DEBUG3, "(DEBUG3)   "},
        {MSG_TRACE1, "(TRACE1)   "},
    };
    // The thresholds include -1 and 100 to check values outside the level range. A message is
    // written exactly when the threshold is at least its level. At the default of 3, MSG_DEBUG1 is
    // filtered, as FilteredMessageEvaluatesNoArgument shows.
    const int thresholds[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 100};
    for (int threshold : thresholds) {
        for (const LevelCase &c : levels) {
            current_msg_level = threshold;
            thread_id_calls = 0;
            std::string out = capture_stdout([&] { TLOG(c.level, "m\n"); });
            bool expect_written = threshold >= c.level;
            SCOPED_TRACE("threshold " + std::to_string(threshold) + " level " + std::to_string(c.level));
            if (expect_written) {
                EXPECT_EQ(out, std::string("ZUDADERER") + c.tag + "[tid=0x00000abc] m\n");
                EXPECT_EQ(std::string(c.tag).size(), 11u);
                // A written line fetches the thread id exactly once; a filtered one never fetches
                // it.
                EXPECT_EQ(thread_id_calls, 1);
            } else {
                EXPECT_EQ(out, "");
                EXPECT_EQ(thread_id_calls, 0);
            }
        }
    }
}

struct EscapeCase {
    const char *argument;
    const char *written;
};

// Text from outside (a URI, a GStreamer error, a tag) cannot end the line
// early or forge one: every control character comes out escaped, and one
// call writes exactly one line.
TEST_F(LogTest, OutsideTextIsEscapedAndStaysOnItsLine)
{
    // A line feed becomes \n, and other control bytes, DEL and UTF-8 C1 controls become \xNN.
    // Printable UTF-8 passes unchanged, and a backslash is doubled so an escape in the output
    // cannot be confused with text.
    const EscapeCase cases[] = {
        {"file:///a\nZUDADERER(CRITICAL) [tid=0x00000000] forged", "file:///a\\nZUDADERER(CRITICAL) [tid=0x00000000] forged"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b[2Jclear", "\\x1b[2Jclear"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},
        {"keeps \xc3\xa9 and \xc2\xa0", "keeps \xc3\xa9 and \xc2\xa0"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        {"ends in a line feed\n", "ends in a line feed\\n"},
        {"", ""},
    };
    current_msg_level = 7;
    for (const EscapeCase &c : cases) {
        std::string out = capture_stdout([&] { TLOG(MSG_ERROR, "[1]Error: %s\n", c.argument); });
        EXPECT_EQ(out, std::string("ZUDADERER(ERROR)    [tid=0x00000abc] [1]Error: ") + c.written + "\n");
    }
}

TEST_F(LogTest, EveryCallWritesOneWholeLine)
{
    current_msg_level = 7;
    // 100000 characters checks that a long message is written whole, not cut at some buffer size.
    std::string long_text(100000, 'x');
    std::string out = capture_stdout([&] {
        TLOG(MSG_WARNING, "%s\n", long_text.c_str());
        // A format without a line feed still ends its line, and an empty message still writes a
        // line with its prefix.
        TLOG(MSG_WARNING, "no line feed in the format");
        TLOG(MSG_WARNING, "%s", "");
    });
    EXPECT_EQ(out, "ZUDADERER(WARNING)  [tid=0x00000abc] " + long_text + "\n" +
                   "ZUDADERER(WARNING)  [tid=0x00000abc] no line feed in the format\n" +
                   "ZUDADERER(WARNING)  [tid=0x00000abc] \n");
}

int evaluated_arguments = 0;
int counted_argument()
{
    return ++evaluated_arguments;
}

TEST_F(LogTest, FilteredMessageEvaluatesNoArgument)
{
    // At threshold 3, MSG_DEBUG1 is filtered. The level must be tested before the arguments are
    // evaluated, so counted_argument and the thread id call must both stay uncalled.
    current_msg_level = 3;
    evaluated_arguments = 0;
    std::string out = capture_stdout([] { TLOG(MSG_DEBUG1, "%d\n", counted_argument()); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(evaluated_arguments, 0);
    EXPECT_EQ(thread_id_calls, 0);
}

} // namespace
