package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.SplittableRandom;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;

import org.junit.jupiter.api.Test;

/**
 * Views of the pixel store outlive the player: while reader threads read
 * direct buffers (from nativeGetFrame itself and through the Handler's
 * cached view), another thread closes the player, through the Handler or
 * with nativeClose behind the Handler's back, and the readers go on reading
 * what they hold. Many rounds in a JVM of its own: reading a freed store
 * would end that JVM.
 */
class FrameLifetimeTest {

    @Test
    void viewsStayReadableWhileOtherThreadsCloseThePlayer() throws Exception {
        File clip = Media.lossless(320, 240, 50, 25);
        int rounds = ChildJvm.emulated() ? 6 : 40;
        ChildJvm.Outcome outcome = ChildJvm.runMain(List.of("-Xmx128m"), Readers.class, clip.getPath(),
            Integer.toString(rounds));
        String where = "exit code " + outcome.exitCode + ":\n" + outcome.output;
        assertEquals(0, outcome.exitCode, where);
        assertTrue(outcome.output.contains("LIFETIME DONE rounds=" + rounds), where);
    }

    /** The child: args are the clip and the number of rounds. */
    public static final class Readers {
        static final int READERS = 4;

        public static void main(String[] args) throws Exception {
            Handler.setLoggingLevel(-1);
            String clip = args[0];
            int rounds = Integer.parseInt(args[1]);
            SplittableRandom random = new SplittableRandom(15);
            AtomicLong bytesRead = new AtomicLong();
            for (int round = 0; round < rounds; round++) {
                Handler player = Handler.create();
                CountDownLatch framed = new CountDownLatch(1);
                player.addListener(new Handler.Listener() {
                    @Override
                    public void frameUpdated(Handler p) {
                        framed.countDown();
                    }
                });
                if (!player.open(clip) || !framed.await(30, TimeUnit.SECONDS)) {
                    throw new AssertionError("round " + round + ": no first frame");
                }
                player.start();
                int handle = player.handle();
                AtomicBoolean closed = new AtomicBoolean();
                Thread[] readers = new Thread[READERS];
                for (int r = 0; r < READERS; r++) {
                    final boolean direct = r % 2 == 0;
                    readers[r] = new Thread(() -> read(player, handle, direct, closed, bytesRead));
                    readers[r].start();
                }
                TimeUnit.MILLISECONDS.sleep(random.nextInt(80));
                // Closed through the Handler, or natively while the Handler
                // still holds its cached view.
                if (round % 2 == 0) {
                    player.close();
                } else {
                    Handler.nativeClose(handle);
                }
                closed.set(true);
                for (Thread t : readers) {
                    t.join();
                }
                player.close();
                if (round % 4 == 3) {
                    System.gc(); // the collected views let their stores go
                }
            }
            System.out.println("LIFETIME DONE rounds=" + rounds + " bytes=" + bytesRead.get());
        }

        /* Takes views and reads every one it holds, whole, until the close;
         * then reads them for a while longer. */
        static void read(Handler player, int handle, boolean direct, AtomicBoolean closed, AtomicLong bytesRead) {
            List<ByteBuffer> held = new ArrayList<>();
            byte[] dst = new byte[320 * 240 * 3];
            long until = Long.MAX_VALUE;
            while (System.nanoTime() < until) {
                if (closed.get() && until == Long.MAX_VALUE) {
                    until = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(30);
                }
                if (direct) {
                    ByteBuffer view = Handler.nativeGetFrame(handle);
                    if (view != null && held.size() < 8) {
                        held.add(view);
                    }
                } else {
                    int n = player.readFrame(dst);
                    if (n > 0) {
                        bytesRead.addAndGet(n);
                    }
                }
                for (ByteBuffer view : held) {
                    ByteBuffer v = view.duplicate();
                    v.get(dst, 0, Math.min(dst.length, v.capacity()));
                    bytesRead.addAndGet(v.capacity());
                }
            }
        }
    }
}
