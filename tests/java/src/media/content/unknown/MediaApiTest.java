package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.sun.net.httpserver.HttpServer;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.OutputStream;
import java.net.ServerSocket;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;
import java.util.stream.Stream;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What an application sees of its media through Handler: states, errors,
 * media information, tracks, snapshots, rates, seeks, reopening, and calls
 * that never wait on a stuck or failed pipeline. Media made by the tests;
 * HTTP from a server of the test's own on 127.0.0.1.
 */
class MediaApiTest {
    /* Emulated runs are several times slower. */
    private static final long SLOW = System.getProperty("tessel.test.emulator", "").isEmpty() ? 1 : 10;
    private static final long QUICK_MILLIS = 100 * SLOW;

    private static HttpServer server;
    private static final CountDownLatch STALL = new CountDownLatch(1);

    @BeforeAll
    static void startServer() throws IOException {
        server = LocalHttp.create();
        server.createContext("/missing.ogg", exchange -> {
            exchange.sendResponseHeaders(404, -1);
            exchange.close();
        });
        // The start of a clip, then nothing: the player never prerolls.
        server.createContext("/stalled.ogg", exchange -> {
            byte[] clip = Files.readAllBytes(Media.compressed(2).toPath());
            exchange.getResponseHeaders().add("Content-Type", "application/ogg");
            exchange.sendResponseHeaders(200, clip.length);
            try (OutputStream out = exchange.getResponseBody()) {
                out.write(clip, 0, 200);
                out.flush();
                STALL.await(120, TimeUnit.SECONDS);
            } catch (InterruptedException | IOException e) {
                // the test is over
            }
        });
        server.start();
    }

    @AfterAll
    static void stopServer() {
        STALL.countDown();
        server.stop(0);
    }

    private static String http(String path) {
        return "http://127.0.0.1:" + server.getAddress().getPort() + path;
    }

    /** A local port where nothing listens. */
    private static String refusedUri() {
        try (ServerSocket socket = new ServerSocket(0, 1, java.net.InetAddress.getLoopbackAddress())) {
            return "http://127.0.0.1:" + socket.getLocalPort() + "/clip.ogg";
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    /** Records a player's events as text, in order, with the threads they came on. */
    static final class Recorder implements Handler.Listener {
        final List<String> events = new CopyOnWriteArrayList<>();
        final List<String> threads = new CopyOnWriteArrayList<>();
        volatile MediaInfo info;
        volatile String message;
        volatile long playingAt, endedAt;

        private void add(String event) {
            threads.add(Thread.currentThread().getName());
            events.add(event);
        }

        @Override
        public void sizeChanged(Handler p, int width, int height) {
            add("size " + width + "x" + height);
        }

        @Override
        public void endOfMedia(Handler p) {
            add("eos");
        }

        @Override
        public void stateChanged(Handler p, Handler.State state) {
            if (state == Handler.State.PLAYING) {
                playingAt = System.nanoTime();
            } else if (state == Handler.State.ENDED) {
                endedAt = System.nanoTime();
            }
            add("state " + state);
        }

        @Override
        public void error(Handler p, String text, String detail) {
            message = text;
            add("error");
        }

        @Override
        public void mediaInfoChanged(Handler p, MediaInfo mediaInfo) {
            info = mediaInfo;
            add("info");
        }

        /** States, errors, the first media information and end of media: the sequence the table names. */
        List<String> sequence() {
            List<String> out = new ArrayList<>();
            for (String e : events) {
                if (e.startsWith("state") || e.equals("error") || e.equals("eos") || (e.equals("info") && !out.contains("info"))) {
                    out.add(e);
                }
            }
            return out;
        }

        int count(String event) {
            return (int) events.stream().filter(event::equals).count();
        }

        void await(String event) throws InterruptedException {
            awaitCount(event, 1);
        }

        void awaitCount(String event, int n) throws InterruptedException {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30 * SLOW);
            while (count(event) < n) {
                if (System.nanoTime() > deadline) {
                    throw new AssertionError("timed out waiting for " + event + " #" + n + "; events: " + events);
                }
                Thread.sleep(5);
            }
        }

        /** Waits until the player prerolled or failed. */
        void awaitSettled() throws InterruptedException {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30 * SLOW);
            while (!events.contains("state PAUSED") && !events.contains("state FAILED")) {
                if (System.nanoTime() > deadline) {
                    throw new AssertionError("neither prerolled nor failed; events: " + events);
                }
                Thread.sleep(5);
            }
        }
    }

    static final List<String> PLAYS = List.of("state OPENING", "info", "state PAUSED", "state PLAYING", "eos",
                                              "state ENDED");
    static final List<String> FAILS = List.of("state OPENING", "error", "state FAILED");

    static Stream<Arguments> inputs() {
        return Stream.of(
            Arguments.of("good clip", (Supplier<String>) () -> Media.lossless(320, 240, 10, 25).getPath(), true,
                         PLAYS, ""),
            Arguments.of("audio only, no sound device", (Supplier<String>) () -> Media.audioOnly(3).getPath(), true,
                         PLAYS, ""),
            Arguments.of("missing file", (Supplier<String>) () -> "/nonexistent/clip.ogg", false, FAILS,
                         "No such file"),
            Arguments.of("malformed URI", (Supplier<String>) () -> "http://[bad/clip.ogg", false, FAILS,
                         "Malformed URI"),
            Arguments.of("not media", (Supplier<String>) () -> Media.notMedia().getPath(), true, FAILS, ""),
            // The first half of a clip: it plays what is there and ends.
            Arguments.of("truncated file", (Supplier<String>) () -> Media.truncated().getPath(), true, PLAYS, ""),
            Arguments.of("HTTP 404", (Supplier<String>) () -> http("/missing.ogg"), true, FAILS, "Not Found"),
            Arguments.of("refused connection", (Supplier<String>) MediaApiTest::refusedUri, true, FAILS, ""));
    }

    /** Each input gives its sequence of events, each once, on the player's event thread. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("inputs")
    void inputsGiveTheirEvents(String name, Supplier<String> input, boolean opens, List<String> expected,
                               String messagePart) throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            assertEquals(Handler.State.NEW, player.getState());
            player.addListener(r);
            assertEquals(opens, player.open(input.get()));
            r.awaitSettled();
            if (expected == PLAYS) {
                assertNotNull(player.getMediaInfo(), "media information before PAUSED");
                assertTrue(player.start());
                r.await("state ENDED");
            } else {
                assertEquals(Handler.State.FAILED, player.getState(), r.events.toString());
                assertFalse(player.start(), "a failed player does not start");
                assertNull(player.getMediaInfo());
            }
            Thread.sleep(200 * SLOW); // anything late would show now
            assertEquals(expected, r.sequence(), name + ": " + r.events);
            assertTrue(r.message == null || r.message.contains(messagePart), r.message);
            if (expected == FAILS) {
                assertNotNull(r.message);
                assertEquals(Handler.State.FAILED, player.getState());
            }
        }
        r.await("state CLOSED");
        assertEquals("state CLOSED", r.events.get(r.events.size() - 1));
        for (String thread : r.threads) {
            assertTrue(thread.startsWith("tessel-events-"), thread);
        }
    }

    @Test
    void goodClipMediaInformation() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.lossless(320, 240, 10, 25).getPath()));
            r.await("state PAUSED");
            MediaInfo info = player.getMediaInfo();
            assertEquals(320, info.width());
            assertEquals(240, info.height());
            assertEquals(1, info.parNumerator());
            assertEquals(1, info.parDenominator());
            assertEquals(25.0, info.frameRate(), 1e-9);
            assertEquals(400_000_000L, info.durationNanos(), 20_000_000L);
            assertTrue(info.seekable());
            assertEquals(1, info.videoTracks());
            assertEquals(0, info.audioTracks());
            assertEquals(0, info.subtitleTracks());
            assertNotNull(info.containerFormat(), info.toString());
            assertNull(info.title());
            assertNull(info.audioCodec());
            assertEquals(info.containerFormat(), info.tags().get("container-format"));
            assertEquals("I420", info.videoFormat());
            assertFalse(info.interlaced());
        }
    }

    @Test
    void decodedFormatAndInterlacingAreReported() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.interlacedYuy2(320, 240).getPath()));
            r.await("state PAUSED");
            MediaInfo info = player.getMediaInfo();
            assertEquals("YUY2", info.videoFormat(), info.toString());
            assertTrue(info.interlaced(), info.toString());
            assertEquals(320, info.width());
        }
    }

    @Test
    void coverArtOfAnAudioFileIsItsAttachedPicture() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.coverArtMp3(24, 10, 0xd02040).getPath()));
            r.await("state PAUSED");
            MediaInfo info = player.getMediaInfo();
            java.awt.image.BufferedImage cover = info.coverArt();
            assertNotNull(cover, info.toString());
            assertEquals(24, cover.getWidth());
            assertEquals(10, cover.getHeight());
            assertEquals(0xd02040, cover.getRGB(23, 9) & 0xffffff);
            assertEquals(0, info.width());
        }
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.audioOnly(1).getPath()));
            r.awaitCount("state PAUSED", 2);
            assertNull(player.getMediaInfo().coverArt());
        }
    }

    @Test
    void audioOnlyPlaysInRealTimeWithPositionAndDuration() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.audioOnly(3).getPath()));
            r.await("state PAUSED");
            MediaInfo info = player.getMediaInfo();
            assertEquals(0, info.videoTracks());
            assertEquals(1, info.audioTracks());
            assertEquals("Vorbis", info.audioCodec());
            assertEquals(3.0, player.getDuration() / 1e9, 0.1);
            assertTrue(player.start());
            PlaybackTest.waitFor(() -> player.getMediaTime() > 500_000_000L, "the position to move");
            r.await("state ENDED");
            double seconds = (r.endedAt - r.playingAt) / 1e9;
            assertTrue(seconds > 2.5 && seconds < 3 + 10 * SLOW, "played for " + seconds + " s");
        }
    }

    @Test
    void tagsReachTheMediaInformation() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.tagged().getPath()));
            r.await("state PAUSED");
            PlaybackTest.waitFor(() -> player.getMediaInfo().title() != null, "the title");
            MediaInfo info = player.getMediaInfo();
            assertEquals("Tessel-Title", info.title());
            assertEquals("Tessel-Artist", info.artist());
            assertEquals("Tessel-Album", info.album());
            assertEquals("Tessel-Title", info.tags().get("title"));
            assertEquals(info, r.info, "the listener saw the latest");
        }
    }

    private static boolean isBetween(int value, int low, int high) {
        return value >= low && value <= high;
    }

    /** Pixels that differ between two pictures of the same size; -1 when one is missing. */
    private static int differing(BufferedImage a, BufferedImage b) {
        if (a == null || b == null) {
            return -1;
        }
        int n = 0;
        for (int y = 0; y < a.getHeight(); y++) {
            for (int x = 0; x < a.getWidth(); x++) {
                n += a.getRGB(x, y) != b.getRGB(x, y) ? 1 : 0;
            }
        }
        return n;
    }

    @Test
    void twoAudioTracksAndASubtitleTrackAreSelected() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.multiTrack().getPath()));
            r.await("state PAUSED");
            MediaInfo info = player.getMediaInfo();
            assertEquals(1, info.videoTracks(), info.toString());
            assertEquals(2, info.audioTracks(), info.toString());
            assertEquals(1, info.subtitleTracks(), info.toString());
            assertTrue(player.setAudioTrack(1));
            assertTrue(player.setAudioTrack(0));
            assertFalse(player.setAudioTrack(2));
            assertFalse(player.setAudioTrack(-1));
            assertFalse(player.setSubtitleTrack(1));

            // Subtitles are drawn into the frames: off, the picture changes.
            BufferedImage withText = player.snapshot();
            assertTrue(player.setSubtitleTrack(-1));
            assertTrue(player.seek(0));
            PlaybackTest.waitFor(() -> differing(withText, player.snapshot()) > 50, "the frame without subtitles");
            assertTrue(player.setSubtitleTrack(0));
            // playbin links the subtitle stream again on its own time: the
            // frame of a seek made before that has no text.
            PlaybackTest.waitFor(() -> {
                player.seek(0);
                Thread.sleep(200);
                return isBetween(differing(withText, player.snapshot()), 0, 49);
            }, "the subtitles back");

            assertTrue(player.start());
            r.await("state ENDED");
            assertEquals(1, r.count("eos"));
        }
    }

    @Test
    void externalSubtitlesAreAddedAndDrawn() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.lossless(320, 240, 50, 25).getPath()));
            r.await("state PAUSED");
            BufferedImage before = player.snapshot();
            assertEquals(0, player.getMediaInfo().subtitleTracks());
            assertTrue(player.setSubtitleUri(Media.subtitles("external", 1800).getPath()));
            PlaybackTest.waitFor(() -> player.getMediaInfo().subtitleTracks() == 1, "the subtitle track");
            // Played, the frames carry the text (a paused frame may come before
            // playbin linked the subtitle stream); played again from the start
            // until one shows it.
            assertTrue(player.start());
            PlaybackTest.waitFor(() -> {
                if (differing(before, player.snapshot()) > 50) {
                    return true;
                }
                if (player.getState() == Handler.State.ENDED) {
                    player.start();
                }
                Thread.sleep(50);
                return false;
            }, "subtitles drawn into the frame");
            assertFalse(player.setSubtitleUri("/nonexistent/subs.srt"));
        }
    }

    @Test
    void reopenReplacesTheMediaAndKeepsListenersAndComponents() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            GSTVideoComponentLumo lumo = new GSTVideoComponentLumo(player);
            assertTrue(player.open(Media.lossless(320, 240, 10, 25).getPath()));
            r.await("state PAUSED");
            assertTrue(player.start());
            r.await("state ENDED");
            assertTrue(player.open(Media.lossless(160, 120, 10, 25).getPath()));
            r.awaitCount("state PAUSED", 2);
            assertEquals(160, player.getMediaInfo().width());
            int from = r.events.lastIndexOf("state OPENING");
            assertEquals(List.of("state OPENING", "size 160x120"), r.events.subList(from, from + 2), r.events.toString());
            BufferedImage grabbed = lumo.grabFrame();
            assertNotNull(grabbed);
            assertEquals(160, grabbed.getWidth());
            assertEquals(120, grabbed.getHeight());
            assertTrue(player.start());
            r.awaitCount("state ENDED", 2);
            assertEquals(2, r.count("eos"));
            // A failed open leaves the player usable for the next one.
            assertFalse(player.open("/nonexistent/clip.avi"));
            assertEquals(Handler.State.FAILED, player.getState());
            assertTrue(player.open(Media.lossless(320, 240, 10, 25).getPath()));
            r.awaitCount("state PAUSED", 3);
            assertEquals(320, player.snapshot().getWidth());
            lumo.detach();
        }
    }

    @Test
    void snapshotIsTheWholePictureInItsColours() throws Exception {
        final int w = 320, h = 240;
        int[] expected = ReferenceConverter.i420ToIntSrgb(Media.rawFrame(w, h), w, h);
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertNull(player.snapshot(), "no picture before the first frame");
            assertTrue(player.open(Media.lossless(w, h, 10, 25).getPath()));
            r.await("state PAUSED");
            BufferedImage image = player.snapshot();
            assertEquals(BufferedImage.TYPE_INT_RGB, image.getType());
            assertEquals(w, image.getWidth());
            assertEquals(h, image.getHeight());
            int[] got = image.getRGB(0, 0, w, h, null, 0, w);
            for (int i = 0; i < expected.length; i++) {
                if ((got[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF)) {
                    throw new AssertionError("pixel " + (i % w) + "," + (i / w) + ": " + Integer.toHexString(got[i])
                                             + " != " + Integer.toHexString(expected[i]));
                }
            }
        }
    }

    @Test
    void ratesThatAreNotFiniteOrNegativeAreRefused() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.lossless(160, 120, 100, 25).getPath()));
            r.await("state PAUSED");
            assertTrue(player.start());
            r.await("state PLAYING");
            for (float bad : new float[] {Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, -1f, -0.5f}) {
                assertFalse(player.setRate(bad, 0), "rate " + bad);
            }
            assertEquals(Handler.State.PLAYING, player.getState());
            assertTrue(player.setRate(0f, 0), "0 pauses");
            r.awaitCount("state PAUSED", 2);
            // No finite rate makes later calls wait.
            for (float odd : new float[] {1e-6f, 1e6f, 3.4e38f, 2f}) {
                player.setRate(odd, 0);
                assertQuick("getMediaTime after rate " + odd, player::getMediaTime);
                assertQuick("getDuration after rate " + odd, player::getDuration);
                assertQuick("stop after rate " + odd, player::stop);
            }
        }
    }

    /** A seek below 0 goes to 0, one past the duration to the end; the position never shows the target asked for. */
    @Test
    void seeksStayWithinTheMedia() throws Exception {
        Recorder r = new Recorder();
        try (Handler player = Handler.create()) {
            player.addListener(r);
            assertTrue(player.open(Media.lossless(160, 120, 25, 25).getPath()));
            r.await("state PAUSED");
            long duration = player.getDuration();
            assertEquals(1_000_000_000L, duration, 50_000_000L);
            assertTrue(player.seek(-5_000_000_000L));
            assertEquals(0, player.getMediaTime());
            assertTrue(player.seek(60_000_000_000L));
            long at = player.getMediaTime();
            assertTrue(at >= 0 && at <= duration, "position " + at);
            assertTrue(player.start());
            r.await("state ENDED");
            assertTrue(player.getMediaTime() <= duration);
            // After the end, a seek starts a new play-through with its own end.
            assertTrue(player.seek(500_000_000L));
            r.awaitCount("state PLAYING", 2);
            r.awaitCount("eos", 2);
        }
    }

    interface Call {
        Object run();
    }

    /** The call returns within QUICK_MILLIS (best of two tries: one stall of a loaded machine is no failure). */
    private static void assertQuick(String what, Call call) {
        long best = Long.MAX_VALUE;
        for (int i = 0; i < 2 && best > QUICK_MILLIS; i++) {
            long t0 = System.nanoTime();
            call.run();
            best = Math.min(best, TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - t0));
        }
        assertTrue(best <= QUICK_MILLIS, what + " took " + best + " ms");
    }

    private static void assertEveryCallIsQuick(Handler player) {
        assertQuick("getState", player::getState);
        assertQuick("getMediaTime", player::getMediaTime);
        assertQuick("getDuration", player::getDuration);
        assertQuick("getMediaInfo", player::getMediaInfo);
        assertQuick("seek", () -> player.seek(1_000_000_000L));
        assertQuick("setRate", () -> player.setRate(2f, 0));
        assertQuick("stop", player::stop);
        assertQuick("snapshot", player::snapshot);
    }

    @Test
    void noCallWaitsOnAStuckOrAFailedPipeline() throws Exception {
        Recorder stuck = new Recorder();
        Recorder failed = new Recorder();
        try (Handler a = Handler.create(); Handler b = Handler.create()) {
            a.addListener(stuck);
            b.addListener(failed);
            assertTrue(a.open(http("/stalled.ogg")));
            assertTrue(b.open(http("/missing.ogg")));
            failed.await("state FAILED");
            Thread.sleep(300);
            assertEquals(Handler.State.OPENING, a.getState(), stuck.events.toString());
            assertEveryCallIsQuick(a);
            assertEveryCallIsQuick(b);
            long t0 = System.nanoTime();
            assertFalse(b.start());
            assertTrue(System.nanoTime() - t0 < TimeUnit.MILLISECONDS.toNanos(QUICK_MILLIS), "start of a failed player");
            assertEquals(1, failed.count("error"));
        }
    }

    /** Level, looping, stop time and rate set before any media are readable then and hold on every media. */
    @Test
    void settingsHoldBeforeAndAcrossMedia() throws Exception {
        try (Handler player = Handler.create()) {
            GSTGainControl gain = new GSTGainControl(player);
            assertEquals(1f, gain.getLevel());
            assertEquals(-1, player.getDuration());
            assertEquals(0.4f, gain.setLevel(0.4f));
            player.setLooping(true);
            player.setStopTime(1_500_000_000L);
            player.setRate(1.5f, 0);
            for (int media = 0; media < 2; media++) {
                assertTrue(player.open(Media.compressed(2).getAbsolutePath()));
                PlaybackTest.waitFor(() -> player.getState() == Handler.State.PAUSED, "the preroll");
                assertEquals(0.4f, gain.getLevel(), 0.001f, "level on media " + media);
                assertTrue(player.isLooping());
                assertEquals(1_500_000_000L, player.getStopTime());
                assertEquals(1.5f, player.getRate());
            }
        }
    }

    /** A stop time ends playback there with the end of media; -1 plays to the end again. */
    @Test
    void stopTimeEndsPlayback() throws Exception {
        try (Handler player = Handler.create()) {
            CountDownLatch ended = new CountDownLatch(1);
            player.addListener(new Handler.Listener() {
                @Override
                public void endOfMedia(Handler p) {
                    ended.countDown();
                }
            });
            assertTrue(player.open(Media.compressed(2).getAbsolutePath()));
            PlaybackTest.waitFor(() -> player.getState() == Handler.State.PAUSED, "the preroll");
            assertTrue(player.setStopTime(600_000_000L));
            assertTrue(player.start());
            assertTrue(ended.await(10 * SLOW, TimeUnit.SECONDS), "no end of media at the stop time");
            long position = player.getMediaTime();
            assertTrue(position < 1_000_000_000L, "ended at " + position + " ns, past the stop time");
        }
    }

    /** A failed open, a new open before its first frame and the close leave no old picture. */
    @Test
    void noOldPictureAfterFailureNewMediaOrClose() throws Exception {
        Handler player = Handler.create();
        assertTrue(player.open(Media.compressed(2).getAbsolutePath()));
        PlaybackTest.waitFor(() -> player.snapshot() != null, "the first picture");
        assertFalse(player.open(Media.DIR.resolve("missing.ogg").toString()));
        assertNull(player.snapshot(), "picture after a failed open");
        assertTrue(player.open(Media.compressed(2).getAbsolutePath()));
        PlaybackTest.waitFor(() -> player.snapshot() != null, "the first picture again");
        player.close();
        assertNull(player.snapshot(), "picture after the close");
    }
}
