package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexa.media.format.MediaFormat;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.LinkedHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/** The native log routed to Java: every line once, in order, levels mapped; standard output unchanged. */
class LogRoutingTest {

    /* "ERROR" or "DEBUG1" line of one nativeSetRate call on the null handle;
     * the position names the thread and the call's number. */
    private static final Pattern RATE_LINE =
        Pattern.compile("^\\[tid=0x[0-9a-f]+\\] nativeSetRate: handle:\\(nil\\) ([0-9.]+) (-?\\d+) fail$");
    private static final long THREAD_STRIDE = 1_000_000L;

    /** The JUL logger behind System.getLogger(NativeLog.LOGGER_NAME), with a handler of the test's. */
    private final Logger julLogger = Logger.getLogger(NativeLog.LOGGER_NAME);
    private java.util.logging.Handler handler;

    @AfterEach
    void back() {
        NativeLog.toStandardOutput();
        if (handler != null) {
            julLogger.removeHandler(handler);
        }
        Handler.setLoggingLevel(3);
    }

    private void capture(java.util.function.Consumer<LogRecord> publish) {
        handler = new java.util.logging.Handler() {
            @Override public void publish(LogRecord record) {
                publish.accept(record);
            }

            @Override public void flush() {}

            @Override public void close() {}
        };
        julLogger.setUseParentHandlers(false);
        julLogger.setLevel(java.util.logging.Level.ALL);
        julLogger.addHandler(handler);
    }

    /**
     * Threads log at once while the logger itself calls the library (which
     * logs again): each thread's lines arrive once and in its order (each
     * call's ERROR line, then its DEBUG1 line with the call's number), and
     * the logger's own lines arrive as well.
     */
    @Test
    void everyLineArrivesOnceInOrderAtTheLoggerWhichMayCallTheLibrary() throws Exception {
        List<LogRecord> got = Collections.synchronizedList(new ArrayList<>());
        AtomicInteger reentrantCalls = new AtomicInteger();
        capture(record -> {
            got.add(record);
            Matcher m = RATE_LINE.matcher(record.getMessage());
            if (m.matches() && m.group(1).startsWith("1.") && Long.parseLong(m.group(2)) % 50 == 0) {
                reentrantCalls.incrementAndGet();
                Handler.nativeSetRate(0, 2.0f, -Long.parseLong(m.group(2)) - 1);
            }
        });
        Handler.setLoggingLevel(4);
        NativeLog.toLogger();
        int threads = 4;
        int calls = 500;
        CountDownLatch go = new CountDownLatch(1);
        List<Thread> writers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            long base = t * THREAD_STRIDE;
            Thread w = new Thread(() -> {
                try {
                    go.await();
                } catch (InterruptedException e) {
                    return;
                }
                for (int i = 0; i < calls; i++) {
                    Handler.nativeSetRate(0, 1.0f, base + i);
                }
            });
            w.start();
            writers.add(w);
        }
        go.countDown();
        for (Thread w : writers) {
            w.join();
        }
        int reentrant = threads * (calls / 50);
        int expected = 2 * threads * calls + 2 * reentrant;
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(120);
        while (rateLines(got).size() < expected && System.nanoTime() < end) {
            Thread.sleep(20);
        }
        Thread.sleep(200); // a line too many would come now
        List<LogRecord> lines = rateLines(got);
        assertEquals(expected, lines.size(), "lines at the logger");
        assertEquals(reentrant, reentrantCalls.get());

        Map<String, List<LogRecord>> byThread = new LinkedHashMap<>();
        for (LogRecord r : lines) {
            byThread.computeIfAbsent(r.getMessage().substring(0, r.getMessage().indexOf(']')),
                k -> new ArrayList<>()).add(r);
        }
        assertEquals(threads + 1, byThread.size(), "writer threads and the delivery thread");
        int writersSeen = 0;
        for (List<LogRecord> own : byThread.values()) {
            List<Long> positions = new ArrayList<>();
            for (int i = 0; i < own.size(); i += 2) {
                assertEquals(java.util.logging.Level.SEVERE, own.get(i).getLevel(), own.get(i).getMessage());
                assertTrue(own.get(i).getMessage().contains("GstPlayerSetRate: ERROR: Bad"), own.get(i).getMessage());
                assertEquals(java.util.logging.Level.FINE, own.get(i + 1).getLevel(), own.get(i + 1).getMessage());
                positions.add(position(own.get(i + 1).getMessage()));
            }
            if (positions.get(0) < 0) {
                assertEquals(reentrant, positions.size(), "the logger's own calls");
                continue;
            }
            writersSeen++;
            long base = positions.get(0);
            List<Long> want = new ArrayList<>();
            for (int i = 0; i < calls; i++) {
                want.add(base + i);
            }
            assertEquals(want, positions, "one writer's lines");
        }
        assertEquals(threads, writersSeen);
    }

    /* The lines of the nativeSetRate calls on the null handle. */
    private static List<LogRecord> rateLines(List<LogRecord> got) {
        synchronized (got) {
            return got.stream().filter(r -> RATE_LINE.matcher(r.getMessage()).matches()
                    || r.getMessage().contains("GstPlayerSetRate: ERROR: Bad"))
                .collect(Collectors.toList());
        }
    }

    private static long position(String message) {
        Matcher m = RATE_LINE.matcher(message);
        assertTrue(m.matches(), message);
        return Long.parseLong(m.group(2));
    }

    /**
     * A clip played to its end with every level on: lines come from the
     * streaming threads and from inside the engine's locks, and the logger
     * asks the playing player for its position on every line. Nothing hangs.
     */
    @Test
    void loggerCallingThePlayerDuringPlaybackDoesNotHang() throws Exception {
        Handler player = Handler.create();
        AtomicInteger lines = new AtomicInteger();
        capture(record -> {
            lines.incrementAndGet();
            player.getMediaTime();
            player.getState();
        });
        NativeLog.toLogger();
        Handler.setLoggingLevel(7);
        CountDownLatch ended = new CountDownLatch(1);
        player.addListener(new Handler.Listener() {
            @Override public void stateChanged(Handler p, Handler.State state) {
                if (state == Handler.State.ENDED || state == Handler.State.FAILED) {
                    ended.countDown();
                }
            }
        });
        assertTrue(player.open(Media.lossless(160, 120, 20, 25).getPath()));
        assertTrue(player.start());
        assertTrue(ended.await(120, TimeUnit.SECONDS), "the clip did not end");
        assertEquals(Handler.State.ENDED, player.getState());
        player.close();
        assertTrue(lines.get() > 0);
    }

    /**
     * The same calls in two child JVMs, one logging to standard output, one
     * to a sink: the sink gets exactly the lines standard output had (thread
     * ids aside), with the mapped levels, and standard output none of them.
     */
    @Test
    void sinkGetsTheLinesStandardOutputWouldHave() throws Exception {
        ChildJvm.Outcome plain = ChildJvm.runMain(List.of(), Child.class, "stdout");
        ChildJvm.Outcome routed = ChildJvm.runMain(List.of(), Child.class, "sink");
        assertEquals(0, plain.exitCode, plain.output);
        assertEquals(0, routed.exitCode, routed.output);
        List<String> stdoutLines = Arrays.stream(plain.output.split("\n"))
            .filter(l -> l.startsWith("ZUDADERER")).map(LogRoutingTest::withoutTid).collect(Collectors.toList());
        List<String> sinkLines = new ArrayList<>();
        String whileRouted = routed.output.substring(0, routed.output.indexOf("\nAFTER ROUTING\n"));
        for (String l : whileRouted.split("\n")) {
            assertFalse(l.startsWith("ZUDADERER"), "on standard output while routed: " + l);
            if (l.startsWith("SINK ")) {
                String[] parts = l.split(" ", 3);
                String line = parts[2];
                assertEquals(NativeLog.levelOf(levelNumber(line)).name(), parts[1], line);
                sinkLines.add(withoutTid(line));
            }
        }
        assertTrue(stdoutLines.size() > 20, plain.output);
        assertTrue(stdoutLines.stream().anyMatch(l -> l.contains("\\n")), "an escaped line feed in the scenario");
        assertEquals(stdoutLines, sinkLines);
        assertTrue(routed.output.contains("\nAFTER ROUTING\nZUDADERER"), "standard output again after toStandardOutput");
    }

    /* Thread ids and addresses differ from run to run. */
    private static String withoutTid(String line) {
        return line.replaceFirst("\\[tid=0x[0-9a-f]+\\]", "[tid]").replaceAll("0x[0-9a-f]{8,}", "0x?");
    }

    private static int levelNumber(String line) {
        String tag = line.substring(9, 20).trim();
        String[] tags = {"(CRITICAL)", "(ERROR)", "(WARNING)", "", "(DEBUG1)", "(DEBUG2)", "(DEBUG3)", "(TRACE1)"};
        return Arrays.asList(tags).indexOf(tag);
    }

    /** Child JVM: the same natives, the log on standard output or in a sink printed at the end. */
    public static final class Child {
        public static void main(String[] args) throws Exception {
            List<String> sunk = Collections.synchronizedList(new ArrayList<>());
            CountDownLatch marker = new CountDownLatch(1);
            if (args[0].equals("sink")) {
                NativeLog.toSink((level, line) -> {
                    if (line.contains(" 424242 ")) {
                        marker.countDown();
                    }
                    sunk.add("SINK " + level.name() + " " + line);
                });
            }
            Handler.nativeSetLoggingLevel(7);
            for (int handle : new int[] {0, 999999}) {
                Handler.nativeStart(handle);
                Handler.nativeStop(handle);
                Handler.nativeSetRate(handle, 1.0f, 0);
                Handler.nativeGetFrame(handle);
                Handler.nativeSetMediaFormat(handle, new MediaFormat());
            }
            int h = Handler.nativeCreate();
            Handler.nativeOpen(h, LogScenarios.FORGED_URI);
            MediaFormat f = new MediaFormat();
            f.width = 720;
            Handler.nativeSetMediaFormat(h, f);
            Handler.nativeClose(h);
            Handler.nativeSetRate(0, 3.0f, 424242); // the last line
            if (args[0].equals("sink")) {
                if (!marker.await(60, TimeUnit.SECONDS)) {
                    System.out.println("NO MARKER LINE");
                }
                long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
                while (NativeLog.nativePending() > 0 && System.nanoTime() < end) {
                    Thread.sleep(10);
                }
                Thread.sleep(200);
                NativeLog.toStandardOutput();
                synchronized (sunk) {
                    sunk.forEach(System.out::println);
                }
                System.out.println("AFTER ROUTING");
                Handler.nativeStart(0);
            }
            System.out.flush();
        }
    }
}
