package tessel.bench;

import java.awt.Color;
import java.awt.Component;
import java.awt.EventQueue;
import java.awt.Frame;
import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.LongSupplier;

import javax.swing.JFrame;

import media.content.unknown.GSTVideoComponentAWT;
import media.content.unknown.GSTVideoComponentNative;
import media.content.unknown.GSTVideoComponentSwing;
import media.content.unknown.Handler;

/**
 * Video on screen, end to end: one clip played in real time (every sink
 * synchronised to the clock) in separate processes, one configuration each:
 *
 * <ul>
 * <li>plain: playbin decoding into a fakesink with sync=true (the native
 * helper video_bench_plain), no conversion, no Java;</li>
 * <li>listener: a player with a listener only (conversion, frame updates to
 * Java, nothing painted);</li>
 * <li>ximagesink: the same playbin showing the video in GStreamer's own X
 * window (the yardstick of showing frames);</li>
 * <li>awt WxH and swing WxH: the player shown in a video component of that
 * size in a window (one conversion per frame shown, Java2D's transfer);</li>
 * <li>native WxH: the native-window component, GStreamer's sink drawing into
 * the component's window.</li>
 * </ul>
 *
 * Each process measures itself from the play request to the end of the
 * stream: process CPU time (every thread), wall time, frames (shown, for a
 * component; frame updates for the listener; buffers for plain) and resident
 * memory at the end. The driver also reads the X server's CPU time around
 * each run (XVFB_PID). Configurations alternate run by run; the table gives
 * medians. Then a memory run: eight players paused on the clip, and closed.
 *
 * <pre>
 * driver: VideoBench compare CLIP FRAMES RUNS PLAIN_HELPER
 * child:  VideoBench play CLIP FRAMES listener|awt|swing|native [W H]
 *         VideoBench memory CLIP PLAYERS
 * </pre>
 */
public final class VideoBench {
    private VideoBench() {}

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "compare":
                compare(args[1], Integer.parseInt(args[2]), Integer.parseInt(args[3]), args[4]);
                break;
            case "play":
                play(args[1], Integer.parseInt(args[2]), args[3], args.length > 5 ? Integer.parseInt(args[4]) : 0,
                    args.length > 5 ? Integer.parseInt(args[5]) : 0);
                break;
            case "memory":
                memory(args[1], Integer.parseInt(args[2]));
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
        System.exit(0);
    }

    /* ---- child: one configuration ---- */

    private static void play(String clip, int clipFrames, String kind, int width, int height) throws Exception {
        Handler player = Handler.create();
        CountDownLatch ended = new CountDownLatch(1);
        CountDownLatch framed = new CountDownLatch(1);
        AtomicLong updates = new AtomicLong();
        player.addListener(new Handler.Listener() {
            @Override
            public void frameUpdated(Handler p) {
                updates.incrementAndGet();
                framed.countDown();
            }

            @Override
            public void endOfMedia(Handler p) {
                ended.countDown();
            }
        });
        LongSupplier shown = updates::get;
        Frame window = null;
        if (!kind.equals("listener")) {
            Component video;
            if (kind.equals("native")) {
                GSTVideoComponentNative nat = new GSTVideoComponentNative(player);
                shown = nat::framesShown;
                video = nat;
                window = new Frame("bench");
                window.setLayout(null);
                window.add(video);
            } else if (kind.equals("awt")) {
                GSTVideoComponentAWT awt = new GSTVideoComponentAWT(player);
                shown = awt::framesShown;
                video = awt;
                window = new Frame("bench");
                window.setLayout(null);
                window.add(video);
            } else {
                GSTVideoComponentSwing swing = new GSTVideoComponentSwing(player);
                shown = swing::framesShown;
                video = swing;
                JFrame frame = new JFrame("bench");
                frame.getContentPane().setLayout(null);
                frame.getContentPane().add(video);
                window = frame;
            }
            Frame w = window;
            EventQueue.invokeAndWait(() -> {
                w.setUndecorated(true);
                w.setBackground(Color.BLACK);
                w.setBounds(0, 0, width, height);
                video.setBounds(0, 0, width, height);
                w.setVisible(true);
            });
        }
        if (!player.open(clip)) {
            throw new IllegalStateException("cannot open " + clip);
        }
        // The native window's frames never reach Java: its preroll is the pause.
        long prerollDeadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        while (!framed.await(5, TimeUnit.MILLISECONDS)
               && !(kind.equals("native") && player.getState() == Handler.State.PAUSED)) {
            if (System.nanoTime() > prerollDeadline) {
                throw new IllegalStateException("no first frame");
            }
        }
        Thread.sleep(500); // let the prerolled frame be drawn
        long shownBefore = shown.getAsLong();
        long cpu0 = processCpuNanos();
        long wall0 = System.nanoTime();
        if (!player.start()) {
            throw new IllegalStateException("cannot start");
        }
        // Halfway through, the CPU time so far: the second half's CPU per
        // frame leaves out the start-up of the code paths (class loading,
        // compilation), which a longer clip would spread thinner.
        long halfCpu = -1, halfFrames = -1;
        long deadline = wall0 + TimeUnit.SECONDS.toNanos(120);
        while (!ended.await(5, TimeUnit.MILLISECONDS)) {
            if (halfCpu < 0 && shown.getAsLong() - shownBefore >= clipFrames / 2) {
                halfCpu = processCpuNanos() - cpu0;
                halfFrames = shown.getAsLong() - shownBefore;
            }
            if (System.nanoTime() > deadline) {
                throw new IllegalStateException("no end of media");
            }
        }
        long wall = System.nanoTime() - wall0;
        long cpu = processCpuNanos() - cpu0;
        Thread.sleep(200); // the last frame's drawing
        long frames = shown.getAsLong() - shownBefore;
        System.out.printf("RESULT frames=%d cpu_ns=%d wall_ns=%d rss_kb=%d half_frames=%d half_cpu_ns=%d%n", frames,
            cpu, wall, rssKb(), halfFrames, halfCpu);
        player.close();
        if (window != null) {
            Frame w = window;
            EventQueue.invokeAndWait(w::dispose);
        }
    }

    private static void memory(String clip, int count) throws Exception {
        // One player first: GStreamer's plugins and the codec libraries are
        // loaded once per process, not per player.
        closeAll(openPaused(clip, 1));
        settle();
        long start = rssKb();
        List<Handler> players = openPaused(clip, count);
        settle();
        long paused = rssKb();
        closeAll(players);
        settle();
        long closed = rssKb();
        System.out.printf("RESULT start_kb=%d paused_kb=%d closed_kb=%d players=%d%n", start, paused, closed, count);
    }

    private static List<Handler> openPaused(String clip, int count) throws InterruptedException {
        List<Handler> players = new ArrayList<>();
        for (int i = 0; i < count; i++) {
            Handler player = Preroll.open(clip, 30);
            if (player == null) {
                throw new IllegalStateException("player " + i + " did not preroll");
            }
            players.add(player);
        }
        return players;
    }

    private static void closeAll(List<Handler> players) {
        for (Handler player : players) {
            player.close();
        }
    }

    /* Lets the collector return what is garbage, and the allocator settle. */
    private static void settle() throws InterruptedException {
        for (int i = 0; i < 3; i++) {
            System.gc();
            Thread.sleep(300);
        }
    }

    private static long processCpuNanos() {
        return ((com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean())
            .getProcessCpuTime();
    }

    private static long rssKb() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        return -1;
    }

    /* ---- driver ---- */

    private static final class Runs {
        final List<Long> frames = new ArrayList<>();
        final List<Double> cpuPerFrameMs = new ArrayList<>();
        final List<Double> steadyPerFrameMs = new ArrayList<>();
        final List<Double> xPerFrameMs = new ArrayList<>();
        final List<Double> wallS = new ArrayList<>();
        final List<Long> rssMb = new ArrayList<>();
    }

    private static void compare(String clip, int clipFrames, int runs, String plainHelper) throws Exception {
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        List<String> jvm = Arrays.asList(java, "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp", System.getProperty("java.class.path"), VideoBench.class.getName(), "play", clip,
            Integer.toString(clipFrames));
        Map<String, List<String>> configs = new LinkedHashMap<>();
        configs.put("plain", Arrays.asList(plainHelper, clip, Integer.toString(clipFrames)));
        configs.put("ximagesink", Arrays.asList(plainHelper, clip, Integer.toString(clipFrames), "ximagesink"));
        configs.put("listener", concat(jvm, "listener"));
        configs.put("awt 1920x1080", concat(jvm, "awt", "1920", "1080"));
        configs.put("swing 1920x1080", concat(jvm, "swing", "1920", "1080"));
        configs.put("native 1920x1080", concat(jvm, "native", "1920", "1080"));
        if (System.getenv("BENCH_SMALL_WINDOWS") != null) {
            configs.put("awt 800x600", concat(jvm, "awt", "800", "600"));
            configs.put("swing 800x600", concat(jvm, "swing", "800", "600"));
        }
        Map<String, Runs> results = new LinkedHashMap<>();
        configs.keySet().forEach(k -> results.put(k, new Runs()));
        String xvfb = System.getenv("XVFB_PID");
        for (int run = 0; run < runs; run++) {
            for (Map.Entry<String, List<String>> config : configs.entrySet()) {
                long x0 = cpuOfPid(xvfb);
                Map<String, Long> r = runChild(config.getValue());
                long x1 = cpuOfPid(xvfb);
                Runs into = results.get(config.getKey());
                long frames = r.get("frames");
                into.frames.add(frames);
                into.cpuPerFrameMs.add(r.get("cpu_ns") / 1e6 / clipFrames);
                long halfFrames = r.get("half_frames");
                into.steadyPerFrameMs.add(halfFrames < 0 || frames <= halfFrames ? Double.NaN
                    : (r.get("cpu_ns") - r.get("half_cpu_ns")) / 1e6 / (frames - halfFrames));
                into.xPerFrameMs.add(x0 < 0 ? Double.NaN : (x1 - x0) / 1e6 / clipFrames);
                into.wallS.add(r.get("wall_ns") / 1e9);
                into.rssMb.add(r.get("rss_kb") / 1024);
                System.err.printf("run %d %-16s frames %4d  cpu/frame %6.2f ms  wall %6.2f s%n", run + 1,
                    config.getKey(), frames, r.get("cpu_ns") / 1e6 / clipFrames, r.get("wall_ns") / 1e9);
            }
        }
        System.out.printf("%nclip: %s, %d frames; medians of %d interleaved runs. CPU per frame: process CPU"
            + " from play to end of stream / %d; 2nd half: over the frames after the first %d (code paths warm)."
            + " X: the X server's CPU per frame.%n%n", new File(clip).getName(), clipFrames, runs, clipFrames,
            clipFrames / 2);
        System.out.printf("%-16s %7s %7s %10s %9s %9s %7s %16s %14s%n", "configuration", "frames", "wall s",
            "CPU/frame", "2nd half", "X/frame", "RSS MB", "over listener", "/ ximagesink");
        Runs xim = results.get("ximagesink");
        double ximTotal = median(xim.steadyPerFrameMs) + median(xim.xPerFrameMs);
        double listener = median(results.get("listener").cpuPerFrameMs);
        double listenerSteady = median(results.get("listener").steadyPerFrameMs);
        double plain = median(results.get("plain").cpuPerFrameMs);
        double plainSteady = median(results.get("plain").steadyPerFrameMs);
        for (Map.Entry<String, Runs> e : results.entrySet()) {
            Runs r = e.getValue();
            double cpu = median(r.cpuPerFrameMs), steady = median(r.steadyPerFrameMs);
            String delta = e.getKey().equals("listener") ? ""
                : String.format("%+.2f / %+.2f", cpu - listener, steady - listenerSteady);
            // Process (2nd half) plus X server per frame, over ximagesink's.
            double ratio = (steady + median(r.xPerFrameMs)) / ximTotal;
            System.out.printf("%-16s %7d %7.2f %7.2f ms %6.2f ms %6.2f ms %7d %16s %13.2fx%n", e.getKey(),
                medianLong(r.frames), median(r.wallS), cpu, steady, median(r.xPerFrameMs), medianLong(r.rssMb),
                delta, ratio);
            for (int i = 0; i < r.steadyPerFrameMs.size(); i++) {
                System.out.printf("    run %d: process %.2f ms + X %.2f ms a frame (2nd half), %d frames%n", i + 1,
                    r.steadyPerFrameMs.get(i), r.xPerFrameMs.get(i), r.frames.get(i));
            }
        }

        System.out.printf("%ngoals: every component run ends in real time with all %d frames shown;"
            + " process + X server per frame: awt and swing <= 1.0x ximagesink, native <= 1.05x%n", clipFrames);
        for (Map.Entry<String, Runs> e : results.entrySet()) {
            if (e.getKey().equals("plain") || e.getKey().equals("listener")) {
                continue;
            }
            Runs r = e.getValue();
            double slowest = r.wallS.stream().mapToDouble(Double::doubleValue).max().orElse(Double.NaN);
            long fewest = r.frames.stream().mapToLong(Long::longValue).min().orElse(0);
            System.out.printf("  %-16s slowest run %.2f s, fewest frames shown %d; over the listener %+.2f ms a"
                + " frame (2nd half %+.2f)%n", e.getKey(), slowest, fewest, median(r.cpuPerFrameMs) - listener,
                median(r.steadyPerFrameMs) - listenerSteady);
        }
        System.out.printf("  listener         over plain %+.2f ms a frame (2nd half %+.2f)%n", listener - plain,
            listenerSteady - plainSteady);

        if (System.getenv("BENCH_NO_MEMORY") != null) {
            return;
        }
        Map<String, Long> memory = runChild(Arrays.asList(java,
            "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp",
            System.getProperty("java.class.path"), VideoBench.class.getName(), "memory", clip, "8"));
        long start = memory.get("start_kb") / 1024, paused = memory.get("paused_kb") / 1024;
        long closed = memory.get("closed_kb") / 1024;
        System.out.printf("%nmemory, 8 players paused on the clip (one player opened and closed before the"
            + " start):%n  start %d MB, 8 paused %d MB (%.1f MB per player), all closed %d MB (%+d MB from the"
            + " start)%n", start, paused, (paused - start) / 8.0, closed, closed - start);
        System.out.printf("goals: <= 60 MB per paused player, <= 20 MB from the start after closing%n");
    }

    private static List<String> concat(List<String> head, String... tail) {
        List<String> all = new ArrayList<>(head);
        all.addAll(Arrays.asList(tail));
        return all;
    }

    /* Runs a child and parses its RESULT line (key=value pairs). */
    private static Map<String, Long> runChild(List<String> command) throws Exception {
        Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
        Map<String, Long> result = new LinkedHashMap<>();
        List<String> output = new ArrayList<>();
        try (BufferedReader in = new BufferedReader(
                 new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = in.readLine()) != null;) {
                output.add(line);
                if (line.startsWith("RESULT ")) {
                    for (String pair : line.substring(7).trim().split(" ")) {
                        String[] kv = pair.split("=");
                        result.put(kv[0], Long.parseLong(kv[1]));
                    }
                }
            }
        }
        int status = child.waitFor();
        if (status != 0 || result.isEmpty()) {
            throw new IllegalStateException(command + " failed (" + status + "):\n" + String.join("\n", output));
        }
        return result;
    }

    /* CPU time (user + system) of a process in ns, or -1. */
    private static long cpuOfPid(String pid) {
        if (pid == null || pid.isEmpty()) {
            return -1;
        }
        try {
            String stat = new String(Files.readAllBytes(Paths.get("/proc", pid, "stat")), StandardCharsets.UTF_8);
            String[] f = stat.substring(stat.lastIndexOf(')') + 2).split(" ");
            long ticks = Long.parseLong(f[11]) + Long.parseLong(f[12]);
            return ticks * 10_000_000L; // USER_HZ is 100 on Linux
        } catch (IOException | RuntimeException e) {
            return -1;
        }
    }

    private static double median(List<Double> values) {
        double[] v = values.stream().mapToDouble(Double::doubleValue).sorted().toArray();
        return v.length == 0 ? Double.NaN : v.length % 2 == 1 ? v[v.length / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
    }

    private static long medianLong(List<Long> values) {
        long[] v = values.stream().mapToLong(Long::longValue).sorted().toArray();
        return v.length == 0 ? 0 : v[v.length / 2];
    }
}
