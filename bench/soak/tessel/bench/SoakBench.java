package tessel.bench;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.concurrent.TimeUnit;

import media.content.unknown.Handler;

/**
 * Many players one after the other in one JVM, as an application that
 * plays clip after clip: each cycle creates a player, opens the clip, waits
 * for its first frame, plays until the position moves, reads the frame and
 * closes. Every 250 cycles (and before the first) it prints the resident
 * memory, the threads and the open file descriptors of the process, and the
 * mean time of a cycle: flat figures mean nothing is left behind.
 *
 * Arguments: the clip, the number of cycles (default 1000).
 */
public final class SoakBench {
    private SoakBench() {}

    public static void main(String[] args) throws Exception {
        File clip = new File(args[0]);
        int cycles = args.length > 1 ? Integer.parseInt(args[1]) : 1000;
        Handler.setLoggingLevel(-1);
        byte[] frame = new byte[1 << 20];
        System.out.printf("%8s %10s %8s %6s %12s%n", "cycles", "RSS (kB)", "threads", "fds", "ms/cycle");
        report(0, 0);
        long since = System.nanoTime();
        int failed = 0;
        for (int i = 1; i <= cycles; i++) {
            if (!cycle(clip, frame)) {
                failed++;
            }
            if (i % 250 == 0 || i == cycles) {
                int done = i % 250 == 0 ? 250 : i % 250;
                report(i, (System.nanoTime() - since) / 1e6 / done);
                since = System.nanoTime();
            }
        }
        System.out.println(failed == 0 ? "every cycle played" : failed + " cycles did not play");
    }

    private static boolean cycle(File clip, byte[] frame) throws InterruptedException {
        Handler player = Preroll.open(clip.getPath(), 20);
        if (player == null) {
            return false;
        }
        try {
            if (!player.start()) {
                return false;
            }
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
            while (player.getMediaTime() <= 0 && System.nanoTime() < deadline) {
                TimeUnit.MILLISECONDS.sleep(2);
            }
            return player.readFrame(frame) > 0;
        } finally {
            player.close();
        }
    }

    private static void report(int cycles, double msPerCycle) throws IOException {
        String[] fds = new File("/proc/self/fd").list();
        System.out.printf("%8d %10d %8d %6d %12.1f%n", cycles, status("VmRSS:"), status("Threads:"),
            fds == null ? -1 : fds.length, msPerCycle);
    }

    private static long status(String key) throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith(key)) {
                return Long.parseLong(line.substring(key.length()).trim().split("\\s+")[0]);
            }
        }
        return -1;
    }
}
