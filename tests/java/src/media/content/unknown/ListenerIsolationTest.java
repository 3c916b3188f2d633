package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.BorderLayout;
import java.awt.Dimension;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.LongSupplier;
import java.util.stream.Stream;

import javax.swing.JFrame;
import javax.swing.SwingUtilities;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A listener that throws on every event, or blocks, added before other
 * listeners: those after it, and a video component, still get every event
 * and frame; each failure is reported once per kind of event. Runs on a
 * display (Xvfb) for the component.
 */
class ListenerIsolationTest {
    private static final int FRAMES = 75;

    /** What the first listener does on every event. */
    enum Misbehaviour {
        THROWS_RUNTIME_EXCEPTION, THROWS_ASSERTION_ERROR, BLOCKS_FOUR_SECONDS
    }

    /** Who listens after it. */
    enum Follower {
        RECORDING_LISTENER, SWING_COMPONENT
    }

    static Stream<Arguments> cases() {
        return Stream.of(
            Arguments.of(Misbehaviour.THROWS_RUNTIME_EXCEPTION, Follower.RECORDING_LISTENER),
            Arguments.of(Misbehaviour.THROWS_ASSERTION_ERROR, Follower.RECORDING_LISTENER),
            Arguments.of(Misbehaviour.THROWS_RUNTIME_EXCEPTION, Follower.SWING_COMPONENT),
            Arguments.of(Misbehaviour.THROWS_ASSERTION_ERROR, Follower.SWING_COMPONENT),
            // A blocked listener holds its own lane, not the component's.
            Arguments.of(Misbehaviour.BLOCKS_FOUR_SECONDS, Follower.SWING_COMPONENT));
    }

    /* Misbehaves on every call. */
    static Handler.Listener misbehaving(Misbehaviour m) {
        return new Handler.Listener() {
            private boolean blocked;

            private void act() {
                switch (m) {
                    case THROWS_RUNTIME_EXCEPTION:
                        throw new IllegalStateException("a listener that always fails");
                    case THROWS_ASSERTION_ERROR:
                        throw new AssertionError("a listener that always fails");
                    default:
                        if (!blocked) {
                            blocked = true;
                            try {
                                Thread.sleep(4000);
                            } catch (InterruptedException e) {
                                Thread.currentThread().interrupt();
                            }
                        }
                }
            }

            @Override public void sizeChanged(Handler p, int w, int h) { act(); }
            @Override public void frameUpdated(Handler p) { act(); }
            @Override public void bufferProgress(Handler p, long amount) { act(); }
            @Override public void endOfMedia(Handler p) { act(); }
            @Override public void stateChanged(Handler p, Handler.State s) { act(); }
            @Override public void error(Handler p, String m, String d) { act(); }
            @Override public void mediaInfoChanged(Handler p, MediaInfo i) { act(); }
        };
    }

    @ParameterizedTest
    @MethodSource("cases")
    void laterListenersGetEveryEventAndFrame(Misbehaviour m, Follower f) throws Exception {
        File clip = Media.lossless(320, 240, FRAMES, 25);
        List<Throwable> reported = new CopyOnWriteArrayList<>();
        Thread.UncaughtExceptionHandler before = Thread.getDefaultUncaughtExceptionHandler();
        Thread.setDefaultUncaughtExceptionHandler((t, e) -> reported.add(e));
        Handler player = Handler.create();
        JFrame[] window = new JFrame[1];
        try {
            player.addListener(misbehaving(m));
            List<String> states = new CopyOnWriteArrayList<>();
            AtomicLong frames = new AtomicLong();
            LongSupplier shown;
            if (f == Follower.RECORDING_LISTENER) {
                player.addListener(new Handler.Listener() {
                    @Override
                    public void stateChanged(Handler p, Handler.State s) {
                        states.add(s.toString());
                    }

                    @Override
                    public void frameUpdated(Handler p) {
                        frames.incrementAndGet();
                    }

                    @Override
                    public void endOfMedia(Handler p) {
                        states.add("eos");
                    }
                });
                shown = frames::get;
            } else {
                GSTVideoComponentSwing video = new GSTVideoComponentSwing(player);
                SwingUtilities.invokeAndWait(() -> {
                    window[0] = new JFrame("isolation");
                    video.setPreferredSize(new Dimension(320, 240));
                    window[0].getContentPane().add(video, BorderLayout.CENTER);
                    window[0].pack();
                    window[0].setVisible(true);
                });
                shown = video::framesShown;
            }
            assertTrue(player.open(clip.getAbsolutePath()));
            PlaybackTest.waitFor(() -> player.getState() == Handler.State.PAUSED, "preroll");
            assertTrue(player.start());
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
            while (player.getState() != Handler.State.ENDED && System.nanoTime() < deadline) {
                Thread.sleep(20);
            }
            assertEquals(Handler.State.ENDED, player.getState());
            long shownAtTheEnd = shown.getAsLong();
            // The component drew the frames while the clip played, not after a blocked listener let go.
            assertTrue(shownAtTheEnd >= FRAMES / 3, shownAtTheEnd + " frames of " + FRAMES + " after " + m);
            if (f == Follower.RECORDING_LISTENER) {
                PlaybackTest.waitFor(() -> states.contains("ENDED"), "ENDED delivered");
                assertEquals(List.of("OPENING", "PAUSED", "PLAYING", "eos", "ENDED"), states);
            }
            if (m != Misbehaviour.BLOCKS_FOUR_SECONDS) {
                // Once per kind of event (state, size, information, frame, end), not per frame.
                assertTrue(!reported.isEmpty() && reported.size() <= 7, reported.size() + " reports: " + reported);
            }
        } finally {
            player.close();
            Thread.setDefaultUncaughtExceptionHandler(before);
            if (window[0] != null) {
                SwingUtilities.invokeAndWait(window[0]::dispose);
            }
        }
    }

    @Test
    void addingANullListenerIsRefused() {
        try (Handler player = Handler.create()) {
            assertThrows(NullPointerException.class, () -> player.addListener(null));
            List<String> states = new ArrayList<>();
            player.addListener(new Handler.Listener() {
                @Override
                public void stateChanged(Handler p, Handler.State s) {
                    states.add(s.toString());
                }
            });
            player.close();
            assertEquals(List.of("CLOSED"), states, "a player never opened tells its close on the closing thread");
        }
    }
}
