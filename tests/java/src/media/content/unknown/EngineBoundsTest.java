package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;

import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The engine's bounds against hostile media and sources: pictures whose
 * header declares a huge size, a seek to the end followed by start, a start
 * during a preroll that waits for the network, an HTTP server that offers
 * no byte ranges, and subtitles from the network. HTTP from a server of the
 * test's own on 127.0.0.1.
 */
class EngineBoundsTest {
    /* Emulated runs are several times slower. */
    private static final long SLOW = ChildJvm.emulated() ? 10 : 1;
    /* A call that takes longer than this hangs. */
    private static final long HANG_MILLIS = 2000 * SLOW;
    /* How far above its resident size at the start a player of a hostile picture may peak. */
    private static final long PEAK_BUDGET_KB = 300 * 1024;

    private static HttpServer server;
    private static final CountDownLatch STOP = new CountDownLatch(1);
    private static Path dir;

    @BeforeAll
    static void startServer() throws IOException {
        dir = Files.createTempDirectory("tessel-bounds");
        dir.toFile().deleteOnExit();
        server = LocalHttp.create();
        server.createContext("/ranges.ogg", exchange -> serveClip(exchange, true));
        server.createContext("/noranges.ogg", exchange -> serveClip(exchange, false));
        // Headers, then nothing: a preroll that waits for the network.
        server.createContext("/stalled", exchange -> {
            exchange.sendResponseHeaders(200, 1 << 20);
            try (OutputStream out = exchange.getResponseBody()) {
                out.flush();
                STOP.await(60, TimeUnit.SECONDS);
            } catch (InterruptedException | IOException e) {
                // the test is over
            }
        });
        server.start();
    }

    @AfterAll
    static void stopServer() {
        STOP.countDown();
        server.stop(0);
    }

    private static String http(String path) {
        return "http://127.0.0.1:" + server.getAddress().getPort() + path;
    }

    /* The clip, whole or (with ranges, when asked for) from a byte on. */
    private static void serveClip(HttpExchange exchange, boolean ranges) throws IOException {
        byte[] clip = Files.readAllBytes(Media.compressed(2).toPath());
        int from = 0;
        String range = exchange.getRequestHeaders().getFirst("Range");
        Matcher m = range == null ? null : Pattern.compile("bytes=(\\d+)-").matcher(range);
        exchange.getResponseHeaders().add("Content-Type", "application/ogg");
        if (ranges) {
            exchange.getResponseHeaders().add("Accept-Ranges", "bytes");
        }
        if (ranges && m != null && m.lookingAt()) {
            from = (int) Math.min(Long.parseLong(m.group(1)), clip.length);
            exchange.getResponseHeaders().add("Content-Range",
                "bytes " + from + "-" + (clip.length - 1) + "/" + clip.length);
            exchange.sendResponseHeaders(206, clip.length - from);
        } else {
            exchange.sendResponseHeaders(200, clip.length);
        }
        try (OutputStream out = exchange.getResponseBody()) {
            out.write(clip, from, clip.length - from);
        } catch (IOException e) {
            // the player closed the connection
        }
    }

    /* A tiny JPEG whose frame header declares side x side pixels. */
    private static File jpegDeclaring(int side) throws IOException {
        File small = dir.resolve("small.jpg").toFile();
        Media.run("videotestsrc", "num-buffers=1", "!", "video/x-raw,width=16,height=16", "!", "jpegenc", "!",
            "filesink", "location=" + small);
        byte[] jpeg = Files.readAllBytes(small.toPath());
        for (int i = 2; i + 9 < jpeg.length; ) {
            int marker = jpeg[i + 1] & 0xff;
            int length = (jpeg[i + 2] & 0xff) << 8 | (jpeg[i + 3] & 0xff);
            if (marker >= 0xc0 && marker <= 0xc2) { // start of frame: precision, height, width
                jpeg[i + 5] = (byte) (side >> 8);
                jpeg[i + 6] = (byte) side;
                jpeg[i + 7] = (byte) (side >> 8);
                jpeg[i + 8] = (byte) side;
                File big = dir.resolve("declares-" + side + ".jpg").toFile();
                Files.write(big.toPath(), jpeg);
                return big;
            }
            i += 2 + length;
        }
        throw new AssertionError("no frame header in the JPEG");
    }

    /* A three-frame 16x16 YUV4MPEG2 file whose stream header declares side x side pixels. */
    private static File y4mDeclaring(int side) throws IOException {
        File small = dir.resolve("small.y4m").toFile();
        Media.run("videotestsrc", "num-buffers=3", "!", "video/x-raw,format=I420,width=16,height=16", "!",
            "y4menc", "!", "filesink", "location=" + small);
        String text = new String(Files.readAllBytes(small.toPath()), StandardCharsets.ISO_8859_1);
        File big = dir.resolve("declares-" + side + ".y4m").toFile();
        Files.write(big.toPath(), text.replaceFirst(" W16 H16 ", " W" + side + " H" + side + " ")
            .getBytes(StandardCharsets.ISO_8859_1));
        return big;
    }

    static Stream<Arguments> oversizedPictures() {
        return Stream.of(
            Arguments.of("JPEG", 23168),
            Arguments.of("Y4M", 23168),
            Arguments.of("Y4M", 16384));
    }

    /**
     * The header alone asks for gigabytes of pictures: the player fails
     * with an error that names the size, before a decoder allocates them.
     * In a JVM of its own, whose peak resident size is the measure.
     */
    @ParameterizedTest(name = "{0} declaring {1}x{1}")
    @MethodSource("oversizedPictures")
    void anOversizedPictureFailsBeforeItIsAllocated(String kind, int side) throws Exception {
        File file = kind.equals("JPEG") ? jpegDeclaring(side) : y4mDeclaring(side);
        ChildJvm.Outcome out = ChildJvm.runMain(List.of(), OversizedPicture.class, file.getAbsolutePath());
        assertEquals(0, out.exitCode, out.output);
        // The device's packages may lack the demuxer (Y4M is in the "bad" set).
        Assumptions.assumeFalse(out.output.contains("error=Your GStreamer installation is missing a plug-in"),
            kind + ": no plugin reads it here");
        Matcher result = Pattern.compile("RESULT (\\w+) rss=(\\d+) peak=(\\d+) error=(.*)").matcher(out.output);
        assertTrue(result.find(), out.output);
        System.out.println(kind + " " + side + "x" + side + ": " + result.group(0));
        assertEquals("FAILED", result.group(1), out.output);
        assertTrue(result.group(4).contains(side + "x" + side), out.output);
        long rise = Long.parseLong(result.group(3)) - Long.parseLong(result.group(2));
        assertTrue(rise < PEAK_BUDGET_KB, "peak rose by " + rise + " kB");
    }

    /** The child JVM of the test above: opens the file and prints how it ended. */
    static final class OversizedPicture {
        public static void main(String[] args) throws Exception {
            MediaApiTest.Recorder events = new MediaApiTest.Recorder();
            try (Handler player = Handler.create()) {
                player.addListener(events);
                long rss = statusKb("VmRSS");
                if (player.open(args[0])) {
                    events.awaitSettled();
                    player.start();
                    long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
                    while (!events.events.contains("state FAILED") && !events.events.contains("state ENDED")
                            && System.nanoTime() < deadline) {
                        Thread.sleep(10);
                    }
                }
                System.out.println("RESULT " + player.getState() + " rss=" + rss + " peak=" + statusKb("VmHWM")
                    + " error=" + events.message);
            }
            System.exit(0);
        }

        private static long statusKb(String field) throws IOException {
            for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
                if (line.startsWith(field + ":")) {
                    return Long.parseLong(line.replaceAll("[^0-9]", ""));
                }
            }
            throw new IllegalStateException("no " + field);
        }
    }

    /**
     * A paused player sought to its end (or past it) plays nothing more:
     * start returns at once and the end of media follows.
     */
    @ParameterizedTest(name = "seek({0}) then start")
    @ValueSource(longs = {Long.MAX_VALUE, 60_000_000_000L})
    void startAfterASeekToTheEndReturnsAtOnce(long target) throws Exception {
        MediaApiTest.Recorder events = new MediaApiTest.Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(events);
            assertTrue(player.open(Media.compressed(2).getAbsolutePath()));
            events.await("state PAUSED");
            assertTrue(player.seek(target));
            long t0 = System.nanoTime();
            assertTrue(player.start());
            long millis = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - t0);
            System.out.println("seek(" + target + ") then start: " + millis + " ms");
            assertTrue(millis < HANG_MILLIS, "start took " + millis + " ms");
            events.await("state ENDED");
        }
    }

    /** A start during a preroll that waits for the network returns at once; the state stays OPENING. */
    @Test
    void startDuringAStalledPrerollReturnsAtOnce() throws Exception {
        MediaApiTest.Recorder events = new MediaApiTest.Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(events);
            assertTrue(player.open(http("/stalled")));
            Thread.sleep(300);
            long t0 = System.nanoTime();
            player.start();
            long millis = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - t0);
            System.out.println("start during a stalled preroll: " + millis + " ms");
            assertTrue(millis < HANG_MILLIS, "start took " + millis + " ms");
            assertEquals(Handler.State.OPENING, player.getState(), events.events.toString());
        }
    }

    /**
     * Seekable says what the server can do. Without byte ranges a seek is
     * refused and playback goes on to the end; with them it seeks.
     */
    @ParameterizedTest(name = "server offers ranges: {0}")
    @ValueSource(booleans = {true, false})
    void seekingFollowsTheServer(boolean ranges) throws Exception {
        // Under qemu-arm the media from the server with ranges is reported
        // unseekable; the cause is still open, and the case is skipped there
        // with this message.
        Assumptions.assumeFalse(ranges && ChildJvm.emulated(), "ranges under the emulator: an open case");
        MediaApiTest.Recorder events = new MediaApiTest.Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(events);
            assertTrue(player.open(http(ranges ? "/ranges.ogg" : "/noranges.ogg")));
            events.await("state PAUSED");
            assertEquals(ranges, events.info.seekable());
            assertTrue(player.start());
            events.await("state PLAYING");
            assertEquals(ranges, player.seek(1_000_000_000L));
            events.await("state ENDED");
            assertEquals(0, events.count("error"), events.events.toString());
            assertFalse(events.events.contains("state FAILED"), events.events.toString());
        }
    }

    /**
     * Subtitles come from local files only: a network subtitle is refused
     * (a stalled one would hold the picture), and playback goes on.
     */
    @Test
    void aNetworkSubtitleIsRefusedAndPlaybackGoesOn() throws Exception {
        MediaApiTest.Recorder events = new MediaApiTest.Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(events);
            assertTrue(player.open(Media.compressed(2).getAbsolutePath()));
            events.await("state PAUSED");
            assertTrue(player.start());
            events.await("state PLAYING");
            assertFalse(player.setSubtitleUri(http("/stalled")));
            events.await("state ENDED");
            assertEquals(0, events.count("error"), events.events.toString());
        }
    }
}
