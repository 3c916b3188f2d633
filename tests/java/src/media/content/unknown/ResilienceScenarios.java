package media.content.unknown;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The scenarios of ResilienceTest, each in a JVM of its own (started with
 * the options the test gives): a misbehaving application or a JVM short of
 * heap or threads. Each prints "RESULT name key=value ..." and exits 0, or
 * prints "FAILED: ..." and exits 1. A watchdog ends a scenario that hangs.
 */
public final class ResilienceScenarios {
    private ResilienceScenarios() {}

    public static void main(String[] args) throws Exception {
        Thread watchdog = new Thread(() -> {
            try {
                TimeUnit.SECONDS.sleep(240);
                System.out.println("FAILED: scenario " + args[0] + " hangs");
                Thread.getAllStackTraces().forEach((t, stack) -> {
                    System.out.println("thread " + t.getName());
                    for (StackTraceElement s : stack) {
                        System.out.println("    at " + s);
                    }
                });
                System.out.flush();
                Runtime.getRuntime().halt(2);
            } catch (InterruptedException e) {
                // done
            }
        }, "scenario-watchdog");
        watchdog.setDaemon(true);
        watchdog.start();
        switch (args[0]) {
            case "dropped":
                dropped(new File(args[1]), Integer.parseInt(args[2]));
                break;
            case "heapStorm":
                heapStorm(new File(args[1]));
                break;
            case "threadExhaustion":
                threadExhaustion(new File(args[1]), Integer.parseInt(args[2]));
                break;
            case "quietGetters":
                quietGetters(new File(args[1]));
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
        System.out.flush();
        System.exit(0);
    }

    static void fail(String why) {
        System.out.println("FAILED: " + why);
        System.out.flush();
        Runtime.getRuntime().halt(1);
    }

    /* "Threads:" of /proc/self/status: every thread of the process, the library's included. */
    static long threads() throws IOException {
        return status("Threads:");
    }

    static long rssKb() throws IOException {
        return status("VmRSS:");
    }

    static long status(String key) throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith(key)) {
                return Long.parseLong(line.substring(key.length()).trim().split("\\s+")[0]);
            }
        }
        return -1;
    }

    static long fds() throws IOException {
        try (var list = Files.list(Path.of("/proc/self/fd"))) {
            return list.count();
        }
    }

    /**
     * Players prerolled and dropped without a close (their listener refers to
     * them), then collected: threads and descriptors come back.
     */
    static void dropped(File clip, int count) throws Exception {
        Handler.setLoggingLevel(0);
        Players.prerolled(clip).player.close(); // GStreamer and its plugins loaded before the count
        Thread.sleep(500);
        long threads0 = threads(), fds0 = fds(), rss0 = rssKb();
        for (int i = 0; i < count; i++) {
            Players.prerolled(clip);
        }
        long threadsPeak = threads(), fdsPeak = fds(), rssPeak = rssKb();
        long t0 = System.nanoTime();
        long threads1 = threads(), fds1 = fds();
        while (System.nanoTime() - t0 < TimeUnit.SECONDS.toNanos(60)) {
            System.gc();
            Thread.sleep(500);
            threads1 = threads();
            fds1 = fds();
            if (threads1 <= threads0 + 4 && fds1 <= fds0 + 4) {
                break;
            }
        }
        System.out.printf("RESULT dropped players=%d threadsBefore=%d fdsBefore=%d rssBeforeKb=%d threadsPeak=%d"
            + " fdsPeak=%d rssPeakKb=%d threadsAfter=%d fdsAfter=%d rssAfterKb=%d seconds=%.1f%n", count, threads0, fds0,
            rss0, threadsPeak, fdsPeak, rssPeak, threads1, fds1, rssKb(), (System.nanoTime() - t0) / 1e9);
    }

    /**
     * The heap is filled (and kept full) several times while a clip plays;
     * afterwards frames come again and the end of the media arrives.
     */
    static void heapStorm(File clip) throws Exception {
        Handler.setLoggingLevel(0);
        AtomicLong frames = new AtomicLong();
        CountDownLatch ended = new CountDownLatch(1);
        CountDownLatch first = new CountDownLatch(1);
        Handler player = Handler.create();
        player.addListener(new Handler.Listener() {
            @Override
            public void frameUpdated(Handler p) {
                frames.incrementAndGet();
                first.countDown();
            }

            @Override
            public void endOfMedia(Handler p) {
                ended.countDown();
            }
        });
        if (!player.open(clip.getPath()) || !first.await(30, TimeUnit.SECONDS) || !player.start()) {
            fail("the clip does not play");
        }
        long stormStart = System.nanoTime();
        int storms = 0;
        long errors = 0;
        while (System.nanoTime() - stormStart < TimeUnit.SECONDS.toNanos(4)) {
            List<long[]> hog = new ArrayList<>();
            try {
                while (true) {
                    hog.add(new long[8192]);
                }
            } catch (OutOfMemoryError full) {
                errors++;
            }
            // Kept full for a while, every allocation failing, while the clip plays.
            long until = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(800);
            while (System.nanoTime() < until) {
                try {
                    hog.add(new long[1024]);
                } catch (OutOfMemoryError stillFull) {
                    errors++;
                }
                Thread.onSpinWait();
            }
            hog = null;
            storms++;
        }
        System.gc();
        long after = frames.get();
        Thread.sleep(1500);
        long resumed = frames.get() - after;
        boolean end = ended.await(30, TimeUnit.SECONDS);
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
        while (player.getState() != Handler.State.ENDED && System.nanoTime() < deadline) {
            Thread.sleep(10);
        }
        Handler.State state = player.getState();
        System.out.printf("RESULT heapStorm storms=%d failedAllocations=%d framesBefore=%d framesAfterStorm=%d"
            + " endOfMedia=%b state=%s%n", storms, errors, after, resumed, end, state);
        player.close();
    }

    /**
     * Under a limit on the number of threads (the test sets it): a few
     * players play, then idle threads take every thread left, so that the
     * next player cannot get its event thread. Its open fails (error event,
     * FAILED) without an exception, and every call on every other player
     * returns; they all close.
     */
    static void threadExhaustion(File clip, int players) throws Exception {
        Handler.setLoggingLevel(-1);
        // Snapshots need the JVM's imaging library, loaded before no thread is left.
        new java.awt.image.BufferedImage(1, 1, java.awt.image.BufferedImage.TYPE_INT_RGB).getRGB(0, 0);
        List<Handler> playing = new ArrayList<>();
        for (int i = 0; i < players; i++) {
            Players p = Players.prerolled(clip);
            p.player.start();
            playing.add(p.player);
        }
        CountDownLatch release = new CountDownLatch(1);
        List<Thread> fillers = new ArrayList<>();
        try {
            while (fillers.size() < 100_000) {
                Thread t = new Thread(() -> {
                    try {
                        release.await();
                    } catch (InterruptedException e) {
                        // released
                    }
                });
                t.setDaemon(true);
                t.start();
                fillers.add(t);
            }
        } catch (OutOfMemoryError noThreadLeft) {
            // every thread the limit allows is taken
        }
        List<String> errors = new java.util.concurrent.CopyOnWriteArrayList<>();
        List<String> errorThreads = new java.util.concurrent.CopyOnWriteArrayList<>();
        Handler failed = Handler.create();
        failed.addListener(new Handler.Listener() {
            @Override
            public void error(Handler player, String message, String detail) {
                errors.add(message);
                errorThreads.add(Thread.currentThread().getName());
            }
        });
        long t0 = System.nanoTime();
        boolean opened;
        try {
            opened = failed.open(clip.getPath());
        } catch (Throwable thrown) {
            fail("open threw " + thrown);
            return;
        }
        long openMs = (System.nanoTime() - t0) / 1_000_000;
        Handler.State failedState = failed.getState();
        long worstCallMs = 0;
        String worstCall = "";
        playing.add(failed);
        for (Handler p : playing) {
            Object[][] calls = {
                {"getMediaTime", (Runnable) p::getMediaTime}, {"seek", (Runnable) () -> p.seek(0)},
                {"stop", (Runnable) p::stop}, {"start", (Runnable) p::start}, {"snapshot", (Runnable) p::snapshot},
                {"close", (Runnable) p::close},
            };
            for (Object[] call : calls) {
                long c0 = System.nanoTime();
                try {
                    ((Runnable) call[1]).run();
                } catch (Throwable thrown) {
                    fail(call[0] + " threw " + thrown);
                }
                long ms = (System.nanoTime() - c0) / 1_000_000;
                if (ms > worstCallMs) {
                    worstCallMs = ms;
                    worstCall = (String) call[0];
                }
            }
        }
        release.countDown();
        long closed = playing.stream().filter(Handler::isClosed).count();
        System.out.printf("RESULT threadExhaustion fillers=%d opened=%b openMs=%d failedState=%s errors=%d"
            + " errorOn=%s worstCallMs=%d worstCall=%s players=%d closed=%d%n", fillers.size(), opened, openMs,
            failedState, errors.size(), errorThreads.isEmpty() ? "none" : errorThreads.get(0), worstCallMs, worstCall,
            playing.size(), closed);
    }

    /**
     * The getters of a player without media (new, failed, closed) answer
     * without a log line of the library.
     */
    static void quietGetters(File notMedia) throws Exception {
        Handler.setLoggingLevel(3);
        Handler player = Handler.create();
        getters("new", player);
        CountDownLatch failed = new CountDownLatch(1);
        player.addListener(new Handler.Listener() {
            @Override
            public void stateChanged(Handler p, Handler.State state) {
                if (state == Handler.State.FAILED) {
                    failed.countDown();
                }
            }
        });
        player.open(notMedia.getPath());
        if (!failed.await(30, TimeUnit.SECONDS)) {
            fail("not-media did not fail");
        }
        Thread.sleep(300); // the failure's own log lines come first
        getters("failed", player);
        player.close();
        getters("closed", player);
    }

    private static void getters(String name, Handler player) {
        System.out.flush();
        System.out.println("BEGIN " + name);
        System.out.flush();
        StringBuilder answers = new StringBuilder();
        answers.append(" mediaTime=").append(player.getMediaTime());
        answers.append(" duration=").append(player.getDuration());
        answers.append(" seek=").append(player.seek(0));
        answers.append(" rate=").append(player.setRate(1f, 0));
        answers.append(" stop=").append(player.stop());
        answers.append(" start=").append(player.start());
        answers.append(" snapshot=").append(player.snapshot());
        answers.append(" readFrame=").append(player.readFrame(new byte[16]));
        answers.append(" copyFrame=").append(player.copyFrameRGB());
        answers.append(" audioTrack=").append(player.setAudioTrack(0));
        answers.append(" subtitleTrack=").append(player.setSubtitleTrack(0));
        System.out.flush();
        System.out.println("END " + name + answers);
        System.out.flush();
    }
}
