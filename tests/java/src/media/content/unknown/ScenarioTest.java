package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DynamicContainer;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * Playback scenarios in the manner of GStreamer's validate scenarios (seeks
 * forward and backward, scrubbing while paused, a pause/resume storm, rate
 * changes, an audio track switch while paused, play to the end, three loops,
 * frame steps), each run through the public API on every clip of the media
 * matrix ({@link ScenarioMedia}). Every picture after a seek or a step is
 * compared with GStreamer's own decode of that frame; positions and event
 * sequences are checked too.
 */
class ScenarioTest {
    private static final boolean EMULATED = !System.getProperty("tessel.test.emulator", "").isEmpty();
    private static final long WAIT_MILLIS = EMULATED ? 60_000 : 15_000;
    /* Mean difference (levels per colour channel) within which a picture is
     * the reference frame: the decoders and the colour model are the same,
     * a few levels are tolerated. */
    private static final double SAME_PICTURE = 2.0;

    private static Path dir;
    private static ScenarioMedia.HlsServer server;

    @BeforeAll
    static void startServer() throws Exception {
        dir = Files.createTempDirectory("tessel-scenarios");
        server = new ScenarioMedia.HlsServer(dir);
    }

    @AfterAll
    static void stopServer() {
        server.close();
    }

    interface Scenario {
        void run(Run run) throws Exception;
    }

    @TestFactory
    Stream<DynamicContainer> scenarios() {
        List<Object[]> table = List.of(
            new Object[] {"seek forward and backward", (Scenario) ScenarioTest::seekForwardAndBackward},
            new Object[] {"seek while playing", (Scenario) ScenarioTest::seekWhilePlaying},
            new Object[] {"scrub while paused", (Scenario) ScenarioTest::scrubWhilePaused},
            new Object[] {"fast seek lands on a whole picture", (Scenario) ScenarioTest::fastSeek},
            new Object[] {"pause/resume storm", (Scenario) ScenarioTest::pauseResumeStorm},
            new Object[] {"rate 2x and 0.5x", (Scenario) ScenarioTest::rates},
            new Object[] {"switch audio track while paused", (Scenario) ScenarioTest::switchAudioWhilePaused},
            new Object[] {"play to the end", (Scenario) ScenarioTest::playToEnd},
            new Object[] {"loop three times", (Scenario) ScenarioTest::loopThreeTimes},
            new Object[] {"frame steps", (Scenario) ScenarioTest::frameSteps});
        return ScenarioMedia.matrix().stream().map(media -> DynamicContainer.dynamicContainer(media.name,
            table.stream().map(row -> DynamicTest.dynamicTest((String) row[0], () -> {
                String skip = media.prepare(dir, server);
                Assumptions.assumeTrue(skip == null, () -> media.name + ": " + skip);
                // A hang fails this case, not the whole suite.
                assertTimeoutPreemptively(Duration.ofMillis(4 * WAIT_MILLIS), () -> {
                    try (Run run = Run.open(media)) {
                        ((Scenario) row[1]).run(run);
                    }
                });
            }))));
    }

    /* Paused: an accurate seek forward, then one backward, each showing the
     * frame of its time with the position at the time asked for. */
    static void seekForwardAndBackward(Run run) throws Exception {
        run.seekAndExpect(run.media.midFrame(37), SeekMode.ACCURATE);
        run.seekAndExpect(run.media.midFrame(12), SeekMode.ACCURATE);
        run.seekAndExpect(run.media.midFrame(30), null);
        assertEquals(1, run.sizeEvents.get(), "sizeChanged once for the media, not per seek");
    }

    /* Playing: a seek lands where asked (not at the key frame before it),
     * and every picture after it is whole. */
    static void seekWhilePlaying(Run run) throws Exception {
        assertTrue(run.player.start());
        run.awaitState(Handler.State.PLAYING);
        long target = run.media.midFrame(40);
        int before = run.pictures.size();
        assertTrue(run.player.seek(target));
        Thread.sleep(100);
        long position = run.player.getMediaTime();
        run.report("playing seek to %d ms: position %d ms after 100 ms", target / 1_000_000, position / 1_000_000);
        assertTrue(position >= target - ScenarioMedia.FRAME_NANOS,
            "position " + position + " before the target " + target);
        assertTrue(position <= target + TimeUnit.MILLISECONDS.toNanos(EMULATED ? 2000 : 600),
            "position " + position + " far past the target " + target);
        run.awaitPictures(before + 1);
        run.assertWholePictures(before);
    }

    /* Paused: accurate seeks 100 ms apart across the media end on the last
     * target's picture. */
    static void scrubWhilePaused(Run run) throws Exception {
        long last = 0;
        for (int frame = 3; frame < 45; frame += 3) {
            last = run.media.midFrame(frame);
            assertTrue(run.player.seek(last));
            Thread.sleep(100);
        }
        run.awaitPicture(run.media.frameAt(last), run.media.landingTolerance, "the last scrub target");
        assertNear(last, run.player.getMediaTime(), "position after scrubbing");
    }

    /* A key-unit seek shows a whole picture at or before the target, never
     * a half-decoded one. */
    static void fastSeek(Run run) throws Exception {
        long target = run.media.midFrame(40);
        int before = run.pictures.size();
        assertTrue(run.player.seek(target, SeekMode.FAST));
        run.awaitPictures(before + 1);
        Thread.sleep(200);
        int shown = run.media.bestMatch(run.lastPicture());
        assertTrue(shown <= run.media.frameAt(target), "fast seek showed frame " + shown + " after the target");
        run.assertWholePictures(before);
    }

    /* Ten quick start/stop pairs: the player ends paused, the position never
     * goes back, and an accurate seek afterwards still lands. */
    static void pauseResumeStorm(Run run) throws Exception {
        long previous = 0;
        for (int i = 0; i < 10; i++) {
            assertTrue(run.player.start());
            Thread.sleep(30);
            assertTrue(run.player.stop());
            Thread.sleep(30);
            long now = run.player.getMediaTime();
            assertTrue(now >= previous, "position went back from " + previous + " to " + now);
            previous = now;
        }
        run.awaitState(Handler.State.PAUSED);
        run.seekAndExpect(run.media.midFrame(20), SeekMode.ACCURATE);
    }

    /* The position moves at twice and at half the speed of the clock. */
    static void rates(Run run) throws Exception {
        assertTrue(run.player.setRate(2f, 0));
        assertTrue(run.player.start());
        double fast = run.speed(600);
        assertTrue(run.player.seek(0));
        assertTrue(run.player.setRate(0.5f, 0));
        double slow = run.speed(600);
        run.report("rate 2x: %.2f, rate 0.5x: %.2f media seconds per second", fast, slow);
        assertTrue(slow < 0.75, "at rate 0.5 the media moved " + slow + " s per second");
        assertTrue(fast > (EMULATED ? slow : 1.3), "at rate 2 the media moved " + fast + " s per second");
        assertEquals(0.5f, run.player.getRate());
    }

    /* Paused: another audio track keeps the picture and the position; play
     * then goes on from there. */
    static void switchAudioWhilePaused(Run run) throws Exception {
        long target = run.media.midFrame(25);
        int shown = run.seekAndExpect(target, SeekMode.ACCURATE);
        MediaInfo info = run.player.getMediaInfo();
        Assumptions.assumeTrue(info.audioTracks() >= 2, run.media.name + " has one audio track");
        assertTrue(run.player.setAudioTrack(1));
        Thread.sleep(200);
        assertNear(target, run.player.getMediaTime(), "position after the track switch");
        run.awaitPicture(shown, "the picture after the track switch");
        assertTrue(run.player.start());
        run.awaitState(Handler.State.PLAYING);
        Thread.sleep(300);
        assertTrue(run.player.getMediaTime() > target, "playback did not go on after the track switch");
        assertTrue(run.errors.isEmpty(), "errors: " + run.errors);
    }

    /* From near the end: PLAYING, one end of media, then ENDED. */
    static void playToEnd(Run run) throws Exception {
        run.seekAndExpect(run.media.midFrame(35), SeekMode.ACCURATE);
        run.events.clear();
        assertTrue(run.player.start());
        run.await(run.ended, "end of media");
        run.awaitState(Handler.State.ENDED);
        Thread.sleep(200);
        assertEquals(List.of("state PLAYING", "eos", "state ENDED"), run.eventsWithout("media"));
        run.report("mediaInfoChanged events from the open to the end: %d", run.mediaInfoEvents.get());
    }

    /* Looping: three wraps from the end to the start without an end of
     * media or a state change; the longest pause between pictures around a
     * wrap is reported. */
    static void loopThreeTimes(Run run) throws Exception {
        run.player.setLooping(true);
        assertTrue(run.player.isLooping());
        run.seekAndExpect(run.media.midFrame(40), SeekMode.ACCURATE);
        run.events.clear();
        assertTrue(run.player.start());
        int wraps = 0;
        long last = run.player.getMediaTime();
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MILLIS);
        while (wraps < 3 && System.nanoTime() < deadline) {
            Thread.sleep(10);
            long now = run.player.getMediaTime();
            if (now >= 0 && now < last - TimeUnit.MILLISECONDS.toNanos(800)) {
                wraps++;
            }
            if (now >= 0) {
                last = now;
            }
        }
        assertEquals(3, wraps, "wraps before the time limit");
        run.report("loop: longest gap between pictures %d ms", run.longestPictureGapMillis());
        assertEquals(Handler.State.PLAYING, run.player.getState());
        List<String> events = new ArrayList<>(run.eventsWithout("media"));
        if (run.media.hls) {
            // A network stream that runs short of data pauses while it
            // buffers: PAUSED then PLAYING again, which is not an end.
            for (int i = events.size() - 2; i >= 0; i--) {
                if (events.get(i).equals("state PAUSED") && events.get(i + 1).equals("state PLAYING")) {
                    events.subList(i, i + 2).clear();
                }
            }
        }
        assertEquals(List.of("state PLAYING"), events);
        run.player.setLooping(false);
        run.await(run.ended, "end of media once looping is off");
    }

    /* Paused: each step shows the next frame and moves the position by one
     * frame duration. */
    static void frameSteps(Run run) throws Exception {
        int frame = run.seekAndExpect(run.media.midFrame(20), SeekMode.ACCURATE);
        long previous = run.player.getMediaTime();
        for (int i = 1; i <= 3; i++) {
            assertTrue(run.player.stepFrame(), "step " + i);
            run.awaitPicture(frame + i, "step " + i);
            long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MILLIS);
            long now = run.player.getMediaTime();
            while (now == previous && System.nanoTime() < deadline) {
                Thread.sleep(5);
                now = run.player.getMediaTime();
            }
            if (i > 1) {
                assertNear(previous + ScenarioMedia.FRAME_NANOS, now, "position after step " + i);
            } else {
                assertTrue(now > previous, "the position did not move with the first step");
            }
            previous = now;
        }
        assertFalse(run.errors.size() > 0, "errors: " + run.errors);
    }


    static void assertNear(long expected, long actual, String what) {
        assertTrue(Math.abs(expected - actual) <= ScenarioMedia.FRAME_NANOS,
            what + ": " + actual + " ns, expected " + expected + " ns within a frame");
    }

    /** One clip open in a player, its pictures and events recorded. */
    static final class Run implements Handler.Listener, AutoCloseable {
        final ScenarioMedia media;
        final Handler player = Handler.create();
        final List<int[]> pictures = new CopyOnWriteArrayList<>();
        final List<Long> pictureTimes = new CopyOnWriteArrayList<>();
        final List<String> events = new CopyOnWriteArrayList<>();
        final List<String> errors = new CopyOnWriteArrayList<>();
        final CountDownLatch ended = new CountDownLatch(1);
        final AtomicInteger mediaInfoEvents = new AtomicInteger();
        final AtomicInteger sizeEvents = new AtomicInteger();

        private Run(ScenarioMedia media) {
            this.media = media;
            player.addListener(this);
        }

        static Run open(ScenarioMedia media) throws Exception {
            Run run = new Run(media);
            assertTrue(run.player.open(media.uri()));
            long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MILLIS);
            while (run.player.getState() == Handler.State.OPENING && System.nanoTime() < deadline) {
                Thread.sleep(5);
            }
            if (run.player.getState() == Handler.State.FAILED) {
                String why = String.join("; ", run.errors);
                run.close();
                // A decoder or demuxer the machine lacks (the device's plugin set): skip.
                Assumptions.assumeFalse(why.contains("missing a plug-in") || why.contains("No decoder")
                    || why.contains("not installed"), media.name + " cannot be played here: " + why);
                fail(media.name + " failed to open: " + why);
            }
            run.awaitState(Handler.State.PAUSED);
            run.awaitPictures(1);
            return run;
        }

        @Override
        public void frameUpdated(Handler p) {
            BufferedImage image = p.snapshot();
            if (image != null && image.getWidth() == ScenarioMedia.WIDTH && image.getHeight() == ScenarioMedia.HEIGHT) {
                pictures.add(image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth()));
                pictureTimes.add(System.nanoTime());
            }
        }

        @Override
        public void stateChanged(Handler p, Handler.State state) {
            events.add("state " + state);
        }

        @Override
        public void sizeChanged(Handler p, int width, int height) {
            sizeEvents.incrementAndGet();
        }

        @Override
        public void endOfMedia(Handler p) {
            events.add("eos");
            ended.countDown();
        }

        @Override
        public void error(Handler p, String message, String detail) {
            errors.add(message);
        }

        @Override
        public void mediaInfoChanged(Handler p, MediaInfo info) {
            mediaInfoEvents.incrementAndGet();
            events.add("media");
        }

        List<String> eventsWithout(String kind) {
            List<String> kept = new ArrayList<>(events);
            kept.removeIf(kind::equals);
            return kept;
        }

        void report(String format, Object... args) {
            System.out.println("[" + media.name + "] " + String.format(format, args));
        }

        /* Seeks (mode null: seek(long)) while paused and checks the picture
         * and the position: those of the target. */
        int seekAndExpect(long target, SeekMode mode) throws Exception {
            assertTrue(mode == null ? player.seek(target) : player.seek(target, mode), "seek to " + target);
            int before = pictures.size();
            int shown = awaitPicture(media.frameAt(target), media.landingTolerance,
                "seek to " + target / 1_000_000 + " ms");
            assertNear(target, player.getMediaTime(), "position after the seek");
            assertWholePictures(before);
            return shown;
        }

        int[] lastPicture() {
            return pictures.get(pictures.size() - 1);
        }

        void awaitPictures(int count) throws Exception {
            long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MILLIS);
            while (pictures.size() < count) {
                if (System.nanoTime() > deadline) {
                    fail("no picture arrived");
                }
                Thread.sleep(5);
            }
        }

        /* Waits until the picture shown is reference frame index (or within
         * tolerance frames of it) and returns the frame shown. */
        int awaitPicture(int index, String what) throws Exception {
            return awaitPicture(index, 0, what);
        }

        int awaitPicture(int index, int tolerance, String what) throws Exception {
            long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MILLIS);
            while (true) {
                BufferedImage image = player.snapshot();
                if (image != null) {
                    int[] rgb = image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
                    for (int i = Math.max(0, index - tolerance); i <= index + tolerance && i < media.frames(); i++) {
                        if (media.difference(rgb, i) <= SAME_PICTURE) {
                            if (i != index) {
                                report("%s: landed on frame %d for frame %d", what, i, index);
                            }
                            return i;
                        }
                    }
                    if (System.nanoTime() > deadline) {
                        int best = media.bestMatch(rgb);
                        fail(what + ": shows frame " + best + " (difference " + media.difference(rgb, best)
                            + "), expected frame " + index + " (difference " + media.difference(rgb, index) + ")");
                    }
                } else if (System.nanoTime() > deadline) {
                    fail(what + ": no picture");
                }
                Thread.sleep(10);
            }
        }

        /* Every picture since index from is one of the clip's frames as
         * GStreamer decodes them: no grey or half-decoded picture. */
        void assertWholePictures(int from) {
            for (int i = from; i < pictures.size(); i++) {
                int[] rgb = pictures.get(i);
                int best = media.bestMatch(rgb);
                double d = media.difference(rgb, best);
                assertTrue(d <= SAME_PICTURE, "picture " + i + " is no frame of the clip (closest: frame " + best
                    + ", difference " + d + ")");
            }
        }

        /* Media seconds per wall second over a span while playing. */
        double speed(long millis) throws Exception {
            Thread.sleep(200);
            long t0 = System.nanoTime(), p0 = player.getMediaTime();
            Thread.sleep(millis);
            long t1 = System.nanoTime(), p1 = player.getMediaTime();
            return (double) (p1 - p0) / (t1 - t0);
        }

        long longestPictureGapMillis() {
            long longest = 0;
            for (int i = 1; i < pictureTimes.size(); i++) {
                longest = Math.max(longest, pictureTimes.get(i) - pictureTimes.get(i - 1));
            }
            return TimeUnit.NANOSECONDS.toMillis(longest);
        }

        void awaitState(Handler.State wanted) throws Exception {
            long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(WAIT_MILLIS);
            while (player.getState() != wanted) {
                if (System.nanoTime() > deadline) {
                    fail("state " + player.getState() + ", expected " + wanted + "; errors " + errors);
                }
                Thread.sleep(5);
            }
        }

        void await(CountDownLatch latch, String what) throws Exception {
            if (!latch.await(WAIT_MILLIS, TimeUnit.MILLISECONDS)) {
                fail("timed out waiting for " + what);
            }
        }

        @Override
        public void close() {
            player.close();
        }
    }
}
