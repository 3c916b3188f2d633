package media.content.unknown;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.TimeUnit;

/** Clips made at test time with GStreamer's own elements (gst-launch-1.0). */
final class Media {
    private static final Path DIR;
    private static final ConcurrentHashMap<String, File> MADE = new ConcurrentHashMap<>();

    static {
        try {
            DIR = Files.createTempDirectory("tessel-media");
            DIR.toFile().deleteOnExit();
        } catch (IOException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    private Media() {}

    /** Uncompressed I420 colour bars in AVI: decoded frames equal the raw frames. */
    static File lossless(int width, int height, int frames, int fps) {
        String name = "bars-" + width + "x" + height + "-" + frames + "-" + fps;
        return MADE.computeIfAbsent(name, n -> {
            File avi = DIR.resolve(n + ".avi").toFile();
            run("videotestsrc", "num-buffers=" + frames, "pattern=smpte", "!", caps(width, height, fps),
                "!", "avimux", "!", "filesink", "location=" + avi);
            return avi;
        });
    }

    /** Uncompressed I420 bars in Matroska, which keeps the pixel aspect ratio. */
    static File nonSquare(int width, int height, int parN, int parD) {
        String name = "bars-" + width + "x" + height + "-par" + parN + "-" + parD;
        return MADE.computeIfAbsent(name, n -> {
            File mkv = DIR.resolve(n + ".mkv").toFile();
            run("videotestsrc", "num-buffers=2", "pattern=smpte", "!",
                caps(width, height, 10) + ",pixel-aspect-ratio=" + parN + "/" + parD, "!", "matroskamux", "!",
                "filesink", "location=" + mkv);
            return mkv;
        });
    }

    /** One raw I420 frame of the same bars, as the clip holds it. */
    static byte[] rawFrame(int width, int height) throws IOException {
        String name = "bars-" + width + "x" + height + ".yuv";
        File raw = MADE.computeIfAbsent(name, n -> {
            File f = DIR.resolve(n).toFile();
            run("videotestsrc", "num-buffers=1", "pattern=smpte", "!", caps(width, height, 10),
                "!", "filesink", "location=" + f);
            return f;
        });
        return Files.readAllBytes(raw.toPath());
    }

    /** Theora video and a Vorbis tone in Ogg. */
    static File compressed(int seconds) {
        String name = "tone-" + seconds;
        return MADE.computeIfAbsent(name, n -> {
            File ogg = DIR.resolve(n + ".ogg").toFile();
            int frames = seconds * 25;
            run("videotestsrc", "num-buffers=" + frames, "!", caps(320, 240, 25), "!", "theoraenc", "!", "oggmux",
                "name=mux", "!", "filesink", "location=" + ogg,
                "audiotestsrc", "num-buffers=" + (seconds * 44100 / 1024), "!", "audioconvert", "!", "vorbisenc",
                "!", "mux.");
            return ogg;
        });
    }

    private static String caps(int width, int height, int fps) {
        return "video/x-raw,format=I420,width=" + width + ",height=" + height + ",framerate=" + fps + "/1";
    }

    private static void run(String... pipeline) {
        List<String> cmd = new ArrayList<>();
        cmd.add("gst-launch-1.0");
        cmd.add("-q");
        cmd.addAll(Arrays.asList(pipeline));
        try {
            ProcessBuilder pb = new ProcessBuilder(cmd).redirectErrorStream(true)
                .redirectOutput(ProcessBuilder.Redirect.DISCARD);
            // A host tool beside tests of another architecture keeps its own
            // plugin registry, so neither rebuilds the other's.
            String toolRegistry = System.getProperty("tessel.test.toolRegistry", "");
            if (!toolRegistry.isEmpty()) {
                pb.environment().put("GST_REGISTRY", toolRegistry);
                pb.environment().remove("GST_REGISTRY_FORK");
            }
            Process p = pb.start();
            if (!p.waitFor(120, TimeUnit.SECONDS) || p.exitValue() != 0) {
                p.destroyForcibly();
                throw new IllegalStateException("gst-launch-1.0 failed: " + cmd);
            }
        } catch (IOException e) {
            throw new IllegalStateException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        }
    }
}
