package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Exact log lines, read from a child JVM's standard output. */
class LogLinesTest {

    private static final String BAD = "ERROR GstPlayer.%s: ERROR: Bad GstPlayerEngine Values (handle (nil)) at ";

    private static String pointer(int handle) {
        return handle == 0 ? "(nil)" : "0x" + Integer.toHexString(handle);
    }

    /** A handle that is zero, unknown or already closed reaches no player, and all three behave alike. */
    @Test
    void zeroUnknownAndClosedHandlesBehaveAsANullHandle() throws Exception {
        List<String> out = ChildJvm.run("badhandles");
        int closed = Integer.parseInt(out.stream().filter(l -> l.startsWith("CLOSED ")).findFirst()
            .orElseThrow().substring(7));
        for (int handle : new int[] {0, 999999, closed}) {
            String h = handle + ".";
            String p = pointer(handle);
            // answered at the boundary, without a log line
            expectExactly(out, h + "getMediaTime", "-1");
            expectExactly(out, h + "getDuration", "0");
            expectExactly(out, h + "setMediaTime", "0");
            expectExactly(out, h + "setMediaBytesDuration", "0");
            expectExactly(out, h + "setBalance", "1");
            expectExactly(out, h + "paintFrame", "void");
            expectExactly(out, h + "runMainLoop", "void");
            // passed on as a null engine, which refuses with its check
            expectLines(out, h + "start", "0", String.format(BAD, "GstPlayerStart"));
            expectLines(out, h + "stop", "0", String.format(BAD, "GstPlayerStop"),
                        "DEBUG1 nativeStop ret: handle:" + p + " fail");
            expectLines(out, h + "setRate", "0", String.format(BAD, "GstPlayerSetRate"),
                        "DEBUG1 nativeSetRate: handle:" + p + " 1.000000 0 fail");
            expectLines(out, h + "close", "0", String.format(BAD, "GstPlayerClose"),
                        "DEBUG1 nativeClose: handle:" + p + " fail");
            expectLines(out, h + "getFrame", "null", "TRACE1 --> Handler.nativeGetFrame (handle:" + p + ")",
                        "TRACE1 Handler.nativeGetFrame --> (buf:(nil))");
            expectLines(out, h + "getFrameRGB", "null", "TRACE1 --> Handler.nativeGetFrame_RGB (handle:" + p + ")");
            expectLines(out, h + "setMediaFormat", "void", "TRACE1 Handler.nativeSetMediaFormat: Called",
                        "CRITICAL Handler.nativeSetMediaFormat: CRITICAL: Null Video Engine");
        }
    }

    @Test
    void mediaFormatCopyRules() throws Exception {
        List<String> out = ChildJvm.run("mediaformat");
        String updated = "DEBUG1 MediaFormatSet: Media format updated ";
        String reuse = "DEBUG2 Handler.nativeSetMediaFormat: Reusing existing media format structure";
        String width = "DEBUG2 MediaFormatSet: Width has changed, updating media format";
        String bitrate = "DEBUG2 MediaFormatSet: Bitrate has changed, updating media format";
        expectLines(out, "fresh", "void", "DEBUG2 MediaFormatCreate: Media Format created",
                    "DEBUG1 Handler.nativeSetMediaFormat: Created media format ", updated);
        expectLines(out, "width720", "void", reuse, width, updated);
        expectLines(out, "width0", "void", reuse, width, updated);          // zero is stored
        expectLines(out, "widthNegative", "void", reuse, updated);          // negative keeps
        expectLines(out, "width0Again", "void", reuse, updated);            // so 0 is still there
        expectLines(out, "bitrate5e9", "void", reuse, bitrate, updated);
        expectLines(out, "bitrateLow32Bits", "void", reuse, bitrate, updated); // 5e9 was kept whole
        expectLines(out, "everyField", "void", reuse,
                    "DEBUG2 MediaFormatSet: Audio PID has changed, updating media format",
                    "DEBUG2 MediaFormatSet: Video PID has changed, updating media format",
                    "DEBUG2 MediaFormatSet: PCR PID has changed, updating media format",
                    "DEBUG2 MediaFormatSet: Aspect Ratio has changed, updating media format",
                    width,
                    "DEBUG2 MediaFormatSet: Height has changed, updating media format",
                    bitrate,
                    "DEBUG2 MediaFormatSet: Video Codec has changed, updating media format",
                    "DEBUG2 MediaFormatSet: Audio Codec has changed, updating media format",
                    "DEBUG2 MediaFormatSet: First Flags have changed, updating media format",
                    "DEBUG2 MediaFormatSet: isScrambled has changed, updating media format",
                    updated);
        expectLines(out, "sameAgain", "void", reuse, updated);
        expectLines(out, "nullObject", "void", reuse, updated);
    }

    @Test
    void logLevelThresholds() throws Exception {
        List<String> out = ChildJvm.run("levels");
        expectLines(out, "raiseTo4", "void", "DEBUG1 Handler.nativeSetLoggingLevel: Set native logging level to 4");
        expectExactly(out, "lowerTo3", "void");
        expectExactly(out, "negativeSilencesCritical", "void");
        expectLines(out, "zeroLetsCriticalOnly", "0", "CRITICAL Handler.nativeSetMediaFormat: CRITICAL: Null Video Engine");
        expectLines(out, "hundredActsAsSeven", "null", "TRACE1 --> Handler.nativeGetFrame_sRGB (handle:(nil))");
        for (String line : out) {
            if (line.startsWith("ZUDADERER")) {
                assertTrue(line.matches("ZUDADERER\\([A-Z0-9]+\\) *\\[tid=0x[0-9a-f]{8,}\\] .*")
                           && line.substring(9, 20).length() == 11, line);
            }
        }
    }

    @Test
    void lifecycleAndFrameNativesBeforeAnyFrame() throws Exception {
        List<String> out = ChildJvm.run("lifecycle");
        // Video components made before the player opens ask it for nothing.
        expectExactly(out, "componentsBeforeOpen", "void");
        List<String> create = ChildJvm.section(out, "create");
        assertEquals("DEBUG1 --> Handler.nativeCreate", create.get(0));
        assertEquals("DEBUG1 Handler.nativeCreate --> returning handle 0x1", create.get(create.size() - 1));
        assertEquals("1", ChildJvm.result(out, "create"));
        List<String> close = ChildJvm.section(out, "closeUnopened");
        assertEquals("DEBUG1 nativeClose: handle:0x1 fail", close.get(close.size() - 1));
        assertEquals("0", ChildJvm.result(out, "closeUnopened"));
        assertEquals("2", ChildJvm.result(out, "createAgain"));
        // a line feed in the URI is written escaped: the call writes its own two lines and no third
        expectLines(out, "openForgedUri", "0",
                    "DEBUG1 --> Handler.nativeOpen - file:///a\\nZUDADERER(CRITICAL) [tid=0x00000000] forged\\x1b[0m 0",
                    "ERROR Handler.nativeOpen --> ERROR: Failed to open media");
        expectLines(out, "openNullUri", "0", "DEBUG1 --> Handler.nativeOpen - (null) 0",
                    "ERROR Handler.nativeOpen --> ERROR: Failed to open media");
        expectLines(out, "getFrameBeforeAnyFrame", "null", "TRACE1 --> Handler.nativeGetFrame (handle:0x2)",
                    "TRACE1 Handler.nativeGetFrame --> (buf:(nil))");
        expectLines(out, "getFrameRGBBeforeAnyFrame", "null", "TRACE1 --> Handler.nativeGetFrame_RGB (handle:0x2)",
                    "ERROR ERROR: ...nativeGetFrame_RGB: no width/height");
        expectLines(out, "getFrameSRGB", "null", "TRACE1 --> Handler.nativeGetFrame_sRGB (handle:0x2)");
        expectExactly(out, "paintBeforeAnyFrame", "void");
        expectExactly(out, "isRenderable", "1");
    }

    /** The section has no log line at all. */
    private static void expectExactly(List<String> out, String name, String result) {
        assertEquals(List.of(), ChildJvm.section(out, name), name);
        assertEquals(result, ChildJvm.result(out, name), name);
    }

    /** The section's lines are exactly these (a line ending in "at " matches by prefix). */
    private static void expectLines(List<String> out, String name, String result, String... lines) {
        List<String> got = ChildJvm.section(out, name);
        assertEquals(lines.length, got.size(), name + ": " + got);
        for (int i = 0; i < lines.length; i++) {
            if (lines[i].endsWith(" at ")) {
                assertTrue(got.get(i).startsWith(lines[i]), name + ": " + got.get(i));
            } else {
                assertEquals(lines[i], got.get(i), name);
            }
        }
        assertEquals(result, ChildJvm.result(out, name), name);
    }
}
