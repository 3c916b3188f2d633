package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/** Players driven through the natives and the Java classes in this JVM. */
class PlaybackTest {

    /** One call-back as the library made it. */
    static final class Call {
        final String method;
        final int handle;
        final long a, b;
        final String thread;

        Call(String method, int handle, long a, long b) {
            this.method = method;
            this.handle = handle;
            this.a = a;
            this.b = b;
            this.thread = Thread.currentThread().getName();
        }
    }

    private final List<Call> calls = new CopyOnWriteArrayList<>();

    @AfterEach
    void forgetObserver() {
        Handler.callbackObserver = null;
    }

    /** init, create, open, run loop on its own thread, start, stop, close: the order Java uses. */
    @Test
    void lifecycleInJavaOrderWithCallBacksOnTheirThreads() throws Exception {
        File clip = Media.lossless(320, 240, 10, 25);
        Handler.callbackObserver = (m, h, a, b) -> calls.add(new Call(m, h, a, b));
        int handle = Handler.nativeCreate();
        assertNotEquals(0, handle);
        assertEquals(1, Handler.nativeOpen(handle, clip.toURI().toString()));
        assertEquals(0, Handler.nativeStart(handle), "no start before the loop runs");
        Thread loop = new Thread(() -> Handler.nativeRunMainLoop(handle), "tessel-loop-test");
        loop.start();
        waitFor(() -> has("videoFrameUpdated"), "first frame");
        assertEquals(1, Handler.nativeStart(handle));
        waitFor(() -> has("sendEndOfMedia"), "end of media");
        assertEquals(1, Handler.nativeStop(handle));
        Handler.nativeStopMainLoop(handle);
        loop.join(10_000);
        assertFalse(loop.isAlive());
        assertEquals(1, Handler.nativeClose(handle));

        Call size = calls.stream().filter(c -> c.method.equals("sendSizeChange")).findFirst().orElseThrow();
        assertEquals(320, size.a);
        assertEquals(240, size.b);
        for (Call c : calls) {
            assertEquals(handle, c.handle, c.method);
            if (c.method.equals("sendSizeChange")) {
                assertFalse(c.thread.startsWith("tessel-loop") || c.thread.equals("main"),
                            "size change comes from a streaming thread, not " + c.thread);
            } else {
                assertEquals("tessel-loop-test", c.thread, c.method);
            }
        }
        assertEquals(1, calls.stream().filter(c -> c.method.equals("sendEndOfMedia")).count());
    }

    @Test
    void handlesAreNeverReusedAndAClosedHandleIsDead() throws Exception {
        Players first = Players.prerolled(Media.lossless(160, 120, 5, 25));
        int old = first.player.handle();
        first.player.close();
        Handler next = Handler.create();
        try {
            assertTrue(next.handle() > old);
            assertEquals(-1, Handler.nativeGetMediaTime(old));
            assertEquals(0, Handler.nativeStart(old));
            assertEquals(0, Handler.nativeClose(old));
            assertEquals(0, new GSTVideoComponentLumo(next).getVideoSize(), "no size before open");
        } finally {
            next.close();
        }
    }

    @Test
    void gainAndPackedSizes() throws Exception {
        Players p = Players.prerolled(Media.lossless(320, 240, 10, 25));
        try {
            GSTGainControl gain = new GSTGainControl(p.player);
            assertEquals(0.75f, gain.setLevel(0.75f));
            assertEquals(0.75f, gain.getLevel());
            assertEquals(1.0f, gain.setLevel(2.0f), "clamped");
            assertEquals(1.0f, gain.getLevel());
            assertEquals(0.0f, gain.setLevel(-1f), "clamped");
            assertEquals(0.0f, gain.setLevel(Float.NaN), "NaN changes nothing");
            assertEquals(0.5f, gain.setLevel(0.5f));
            assertFalse(gain.isMute());
            gain.setMute(true);
            assertTrue(gain.isMute());
            assertEquals(0.5f, gain.getLevel(), "mute keeps the level");
            gain.setMute(false);
            assertFalse(gain.isMute());
            int packed = 320 << 16 | 240;
            GSTVideoComponentLumo lumo = new GSTVideoComponentLumo(p.player);
            GSTVideoComponentAWT awt = new GSTVideoComponentAWT(p.player);
            assertEquals(packed, lumo.getVideoSize());
            assertEquals(packed, lumo.getOriginalVideoSize());
            assertEquals(packed, awt.getVideoSize());
            assertEquals(packed, awt.getOriginalVideoSize());
            assertEquals(0, lumo.setVideoBounds(0, 0, 100, 100));
            assertEquals(0, awt.setVideoBounds(0, 0, 100, 100));
            lumo.detach();
            awt.detach();
        } finally {
            p.player.close();
        }
        assertEquals(0.0f, new GSTGainControl(p.player).getLevel(), "a closed player has no volume");
    }

    @Test
    void twoPlayersAtOnceEachHearTheirOwnEvents() throws Exception {
        Players a = Players.create();
        Players b = Players.create();
        try {
            assertTrue(a.player.open(Media.lossless(320, 240, 15, 25).getPath()));
            assertTrue(b.player.open(Media.lossless(160, 120, 15, 25).getPath()));
            a.await(a.framed, "a's frame");
            b.await(b.framed, "b's frame");
            assertTrue(a.player.start());
            assertTrue(b.player.start());
            a.await(a.ended, "a's end");
            b.await(b.ended, "b's end");
            assertEquals("size 320x240", a.events.peek());
            assertEquals("size 160x120", b.events.peek());
            assertEquals(320 * 240 * 3, a.player.copyFrameRGB().length);
            assertEquals(160 * 120 * 3, b.player.copyFrameRGB().length);
        } finally {
            a.player.close();
            b.player.close();
        }
    }

    /** A listener that throws or dawdles neither stops the events nor blocks the library. */
    @Test
    void listenersThatThrowOrBlockDoNotStallThePlayer() throws Exception {
        Players p = Players.create();
        CountDownLatch release = new CountDownLatch(1);
        AtomicInteger frames = new AtomicInteger();
        Handler.callbackObserver = (m, h, a, b) -> {
            if (m.equals("videoFrameUpdated")) {
                frames.incrementAndGet();
            }
        };
        p.player.addListener(new Handler.Listener() {
            @Override
            public void sizeChanged(Handler player, int w, int h) {
                throw new IllegalStateException("listener bug");
            }

            @Override
            public void frameUpdated(Handler player) {
                try {
                    release.await(30, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
        });
        try {
            assertTrue(p.player.open(Media.lossless(160, 120, 20, 50).getPath()));
            assertTrue(p.player.start());
            waitFor(() -> frames.get() >= 10, "frames while the listener blocks");
            release.countDown();
            p.await(p.ended, "end of media");
        } finally {
            release.countDown();
            p.player.close();
        }
    }

    /** Java closing a player from inside a call-back on the main-loop thread neither deadlocks nor crashes. */
    @Test
    void closeFromInsideACallBackOnTheLoopThread() throws Exception {
        File clip = Media.lossless(160, 120, 10, 25);
        int handle = Handler.nativeCreate();
        AtomicInteger closeResult = new AtomicInteger(-1);
        Handler.callbackObserver = (m, h, a, b) -> {
            if (m.equals("videoFrameUpdated") && h == handle && closeResult.get() == -1) {
                closeResult.set(Handler.nativeClose(handle));
            }
        };
        assertEquals(1, Handler.nativeOpen(handle, clip.toURI().toString()));
        Thread loop = new Thread(() -> Handler.nativeRunMainLoop(handle), "tessel-loop-reentrant");
        loop.start();
        loop.join(20_000);
        assertFalse(loop.isAlive(), "the close quit the loop");
        assertEquals(1, closeResult.get());
        assertEquals(0, Handler.nativeClose(handle), "already closed");
        // The deferred release happened; the library still serves new players.
        Players p = Players.prerolled(clip);
        p.player.close();
    }

    @Test
    void closeWhileTheLoopRunsReturnsTheLoopThread() throws Exception {
        Players p = Players.prerolled(Media.lossless(160, 120, 50, 25));
        assertTrue(p.player.start());
        assertTrue(p.player.closePlayer());
        assertFalse(p.player.start());
        assertEquals(-1, p.player.readFrame(new byte[16]));
        assertTrue(p.player.isClosed());
    }

    private boolean has(String method) {
        return calls.stream().anyMatch(c -> c.method.equals(method));
    }

    interface Condition {
        boolean holds() throws InterruptedException;
    }

    static void waitFor(Condition condition, String what) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (!condition.holds()) {
            if (System.nanoTime() > deadline) {
                throw new AssertionError("timed out waiting for " + what);
            }
            Thread.sleep(5);
        }
    }
}
