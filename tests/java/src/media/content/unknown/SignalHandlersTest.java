package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;

import org.junit.jupiter.api.Test;

/**
 * The library never touches the JVM's signal handlers. The JVM uses SIGSEGV
 * itself (safepoint polls, implicit null checks): a handler that GStreamer
 * installed while it loads a plugin turns a garbage collection in that
 * window into the death of the process. Each run is a fresh JVM (plugins
 * load once per process) that creates and opens players while other threads
 * allocate and collect; -Xcheck:jni reports any handler that was replaced.
 */
class SignalHandlersTest {

    @Test
    void openingPlayersWhileCollectingNeverReplacesTheJvmsHandlers() throws Exception {
        File clip = Media.compressed(1);
        int runs = ChildJvm.emulated() ? 3 : 20;
        for (int run = 0; run < runs; run++) {
            ChildJvm.Outcome outcome =
                ChildJvm.runMain(List.of("-Xcheck:jni", "-Xmx64m"), OpenUnderGc.class, clip.getPath());
            String where = "run " + run + ", exit code " + outcome.exitCode + ":\n" + outcome.output;
            assertEquals(0, outcome.exitCode, where);
            assertTrue(outcome.output.contains("OPENED 2"), where);
            assertFalse(outcome.output.contains("handler modified"), where);
            assertFalse(outcome.output.contains("segmentation fault"), where);
        }
    }

    /** The child: two players created and opened while three threads churn the heap. */
    public static final class OpenUnderGc {
        public static void main(String[] args) throws Exception {
            AtomicBoolean stop = new AtomicBoolean();
            Thread[] churners = new Thread[3];
            for (int i = 0; i < churners.length; i++) {
                churners[i] = new Thread(() -> {
                    long rounds = 0;
                    while (!stop.get()) {
                        byte[][] junk = new byte[64][];
                        for (int k = 0; k < junk.length; k++) {
                            junk[k] = new byte[8192];
                        }
                        if (++rounds % 64 == 0) {
                            System.gc();
                        }
                    }
                });
                churners[i].setDaemon(true);
                churners[i].start();
            }
            Handler.setLoggingLevel(-1);
            int opened = 0;
            for (int i = 0; i < 2; i++) {
                Handler player = Handler.create();
                CountDownLatch sized = new CountDownLatch(1);
                player.addListener(new Handler.Listener() {
                    @Override
                    public void sizeChanged(Handler p, int width, int height) {
                        sized.countDown();
                    }
                });
                if (player.open(args[0]) && sized.await(60, TimeUnit.SECONDS)) {
                    opened++;
                }
                player.close();
            }
            stop.set(true);
            for (Thread t : churners) {
                t.join();
            }
            System.out.println("OPENED " + opened);
        }
    }
}
