package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;

import org.junit.jupiter.api.Test;

/** Many players in a row in one JVM: no crash, and neither memory nor threads keep growing. */
class SoakTest {

    @Test
    void fiftyPlayersPlaySeekAndCloseWithoutGrowing() throws Exception {
        File clip = Media.lossless(320, 240, 25, 50);
        long[] rss = new long[50];
        long[] threads = new long[50];
        for (int i = 0; i < 50; i++) {
            Players p = Players.prerolled(clip);
            assertTrue(p.player.start());
            PlaybackTest.waitFor(() -> p.player.getMediaTime() > 50_000_000L, "playing");
            assertTrue(p.player.seek(300_000_000L));
            p.player.readFrame(new byte[320 * 240 * 3]);
            p.player.close();
            rss[i] = status("VmRSS:");
            threads[i] = status("Threads:");
        }
        // Allow warm-up (plugin loading, JIT, GStreamer's thread pools) in the
        // first ten, then compare the last ten with them.
        long rssWarm = max(rss, 5, 15), rssLate = max(rss, 40, 50);
        long threadsWarm = max(threads, 5, 15), threadsLate = max(threads, 40, 50);
        assertTrue(rssLate - rssWarm < 48 * 1024, "RSS grew from " + rssWarm + " kB to " + rssLate + " kB");
        assertTrue(threadsLate - threadsWarm <= 4, "threads grew from " + threadsWarm + " to " + threadsLate);
    }

    private static long max(long[] values, int from, int to) {
        long m = Long.MIN_VALUE;
        for (int i = from; i < to; i++) {
            m = Math.max(m, values[i]);
        }
        return m;
    }

    private static long status(String key) throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith(key)) {
                return Long.parseLong(line.substring(key.length()).trim().split("\\s+")[0]);
            }
        }
        throw new IOException("no " + key);
    }
}
