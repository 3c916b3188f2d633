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
import java.util.regex.Pattern;

/** Clips made at test time with GStreamer's own elements (gst-launch-1.0). */
final class Media {
    static final Path DIR;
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
        return uncompressed("smpte", "bars", width, height, frames, fps);
    }

    /** Uncompressed I420 frames that are all black and all white in turn, in AVI. */
    static File blinking(int width, int height, int frames, int fps) {
        return uncompressed("blink", "blink", width, height, frames, fps);
    }

    /* Uncompressed I420 frames of a videotestsrc pattern in AVI. */
    private static File uncompressed(String pattern, String prefix, int width, int height, int frames, int fps) {
        String name = prefix + "-" + width + "x" + height + "-" + frames + "-" + fps;
        return MADE.computeIfAbsent(name, n -> {
            File avi = DIR.resolve(n + ".avi").toFile();
            run("videotestsrc", "num-buffers=" + frames, "pattern=" + pattern, "!", caps(width, height, fps),
                "!", "avimux", "!", "filesink", "location=" + avi);
            return avi;
        });
    }

    /** Uncompressed interlaced YUY2 bars in Matroska, which keeps both. */
    static File interlacedYuy2(int width, int height) {
        String name = "bars-yuy2-interlaced-" + width + "x" + height;
        return MADE.computeIfAbsent(name, n -> {
            File mkv = DIR.resolve(n + ".mkv").toFile();
            run("videotestsrc", "num-buffers=5", "pattern=smpte", "!",
                "video/x-raw,format=YUY2,width=" + width + ",height=" + height
                    + ",framerate=25/1,interlace-mode=interleaved",
                "!", "matroskamux", "!", "filesink", "location=" + mkv);
            return mkv;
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

    /** A Vorbis tone in Ogg, no video. */
    static File audioOnly(int seconds) {
        return MADE.computeIfAbsent("audio-" + seconds, n -> {
            File ogg = DIR.resolve(n + ".ogg").toFile();
            run("audiotestsrc", "num-buffers=" + (seconds * 44100 / 1024), "!", "audioconvert", "!", "vorbisenc",
                "!", "oggmux", "!", "filesink", "location=" + ogg);
            return ogg;
        });
    }

    /**
     * A short MP3 tone whose ID3v2.3 tag carries a front cover: a PNG of
     * width x height pixels of the colour rgb (0xRRGGBB).
     */
    static File coverArtMp3(int width, int height, int rgb) {
        return MADE.computeIfAbsent("cover-" + width + "x" + height + "-" + Integer.toHexString(rgb), n -> {
            try {
                File bare = DIR.resolve(n + "-bare.mp3").toFile();
                run("audiotestsrc", "num-buffers=40", "!", "audioconvert", "!", "lamemp3enc", "!", "filesink",
                    "location=" + bare);
                java.awt.image.BufferedImage picture =
                    new java.awt.image.BufferedImage(width, height, java.awt.image.BufferedImage.TYPE_INT_RGB);
                for (int y = 0; y < height; y++) {
                    for (int x = 0; x < width; x++) {
                        picture.setRGB(x, y, rgb);
                    }
                }
                java.io.ByteArrayOutputStream png = new java.io.ByteArrayOutputStream();
                javax.imageio.ImageIO.write(picture, "png", png);
                // APIC: text encoding 0, MIME type, picture type 3 (front cover), empty description.
                java.io.ByteArrayOutputStream apic = new java.io.ByteArrayOutputStream();
                apic.write(0);
                apic.write("image/png".getBytes(java.nio.charset.StandardCharsets.ISO_8859_1));
                apic.write(new byte[] {0, 3, 0});
                apic.write(png.toByteArray());
                int frameSize = apic.size(), tagSize = 10 + frameSize;
                java.io.ByteArrayOutputStream tag = new java.io.ByteArrayOutputStream();
                tag.write(new byte[] {'I', 'D', '3', 3, 0, 0, (byte) (tagSize >> 21 & 0x7f), (byte) (tagSize >> 14 & 0x7f),
                    (byte) (tagSize >> 7 & 0x7f), (byte) (tagSize & 0x7f)});
                tag.write(new byte[] {'A', 'P', 'I', 'C', (byte) (frameSize >> 24), (byte) (frameSize >> 16),
                    (byte) (frameSize >> 8), (byte) frameSize, 0, 0});
                tag.write(apic.toByteArray());
                tag.write(Files.readAllBytes(bare.toPath()));
                File mp3 = DIR.resolve(n + ".mp3").toFile();
                Files.write(mp3.toPath(), tag.toByteArray());
                return mp3;
            } catch (IOException e) {
                throw new java.io.UncheckedIOException(e);
            }
        });
    }

    /** A short Vorbis tone in Ogg whose comments carry a title, an artist and an album. */
    static File tagged() {
        return MADE.computeIfAbsent("tagged", n -> {
            File ogg = DIR.resolve(n + ".ogg").toFile();
            run("audiotestsrc", "num-buffers=40", "!", "taginject",
                "tags=title=Tessel-Title,artist=Tessel-Artist,album=Tessel-Album", "!", "audioconvert", "!",
                "vorbisenc", "!", "oggmux", "!", "filesink", "location=" + ogg);
            return ogg;
        });
    }

    /** Theora video, two Vorbis tracks (440 Hz, 880 Hz) and a subtitle track in Matroska, 2 s. */
    static File multiTrack() {
        File srt = subtitles("inside", 1800); // not inside computeIfAbsent: one map update at a time
        return MADE.computeIfAbsent("multi", n -> {
            File mkv = DIR.resolve(n + ".mkv").toFile();
            int tone = 2 * 44100 / 1024;
            run("videotestsrc", "num-buffers=50", "!", caps(160, 120, 25), "!", "theoraenc", "!", "matroskamux",
                "name=mux", "!", "filesink", "location=" + mkv,
                "audiotestsrc", "num-buffers=" + tone, "freq=440", "!", "audioconvert", "!", "vorbisenc", "!", "mux.",
                "audiotestsrc", "num-buffers=" + tone, "freq=880", "!", "audioconvert", "!", "vorbisenc", "!", "mux.",
                "filesrc", "location=" + srt, "!", "subparse", "!", "mux.");
            return mkv;
        });
    }

    /**
     * An SRT file of one line of text shown from 0 s for the given time, in
     * four cues (GStreamer's type finder needs more than 128 bytes to know
     * it).
     */
    static File subtitles(String name, int millis) {
        return MADE.computeIfAbsent("subs-" + name + "-" + millis, n -> {
            File srt = DIR.resolve(n + ".srt").toFile();
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < 4; i++) {
                text.append(i + 1).append('\n').append(srtTime(i * millis / 4)).append(" --> ")
                    .append(srtTime((i + 1) * millis / 4)).append("\nWWWWWWWW\n\n");
            }
            try {
                Files.writeString(srt.toPath(), text.toString());
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
            return srt;
        });
    }

    private static String srtTime(int millis) {
        return String.format("00:%02d:%02d,%03d", millis / 60000, millis / 1000 % 60, millis % 1000);
    }

    /** Bytes that are no media at all. */
    static File notMedia() {
        return MADE.computeIfAbsent("not-media", n -> {
            File f = DIR.resolve(n + ".ogg").toFile();
            try {
                Files.writeString(f.toPath(), "this is a text file, not a clip\n".repeat(200));
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
            return f;
        });
    }

    /** The first half of the compressed clip. */
    static File truncated() {
        File source = compressed(2);
        return MADE.computeIfAbsent("truncated", n -> {
            File f = DIR.resolve(n + ".ogg").toFile();
            try {
                byte[] whole = Files.readAllBytes(source.toPath());
                Files.write(f.toPath(), Arrays.copyOf(whole, whole.length / 2));
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
            return f;
        });
    }

    private static String caps(int width, int height, int fps) {
        return "video/x-raw,format=I420,width=" + width + ",height=" + height + ",framerate=" + fps + "/1";
    }

    static void run(String... pipeline) {
        launch(ProcessBuilder.Redirect.DISCARD, "-q", pipeline);
    }

    /** Runs gst-launch-1.0 with the arguments and gives its output. */
    static String runForOutput(String... arguments) {
        try {
            File out = Files.createTempFile(DIR, "launch", ".txt").toFile();
            launch(ProcessBuilder.Redirect.to(out), "-v", arguments);
            return Files.readString(out.toPath());
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    /**
     * Runs gst-launch-1.0 -v with the arguments until its output has a match
     * of marker (or it ended, or 120 s passed), stops it and gives the output.
     */
    static String runUntilOutput(Pattern marker, String... arguments) {
        List<String> cmd = new ArrayList<>();
        cmd.add("gst-launch-1.0");
        cmd.add("-v");
        cmd.addAll(Arrays.asList(arguments));
        Process p = null;
        try {
            File out = Files.createTempFile(DIR, "launch", ".txt").toFile();
            p = toolProcess(cmd).redirectErrorStream(true).redirectOutput(out).start();
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(120);
            while (System.nanoTime() < deadline) {
                String text = Files.readString(out.toPath());
                if (marker.matcher(text).find() || !p.isAlive()) {
                    return text;
                }
                Thread.sleep(20);
            }
            throw new IllegalStateException("gst-launch-1.0 wrote no " + marker + " in 120 s: " + cmd);
        } catch (IOException e) {
            throw new IllegalStateException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        } finally {
            if (p != null) {
                p.destroyForcibly();
            }
        }
    }

    /* A gst-launch-1.0 process; a host tool beside tests of another
     * architecture keeps its own plugin registry, so neither rebuilds the
     * other's. */
    private static ProcessBuilder toolProcess(List<String> cmd) {
        ProcessBuilder pb = new ProcessBuilder(cmd);
        String toolRegistry = System.getProperty("tessel.test.toolRegistry", "");
        if (!toolRegistry.isEmpty()) {
            pb.environment().put("GST_REGISTRY", toolRegistry);
            pb.environment().remove("GST_REGISTRY_FORK");
        }
        return pb;
    }

    private static void launch(ProcessBuilder.Redirect output, String verbosity, String... pipeline) {
        List<String> cmd = new ArrayList<>();
        cmd.add("gst-launch-1.0");
        cmd.add(verbosity);
        cmd.addAll(Arrays.asList(pipeline));
        try {
            Process p = toolProcess(cmd).redirectErrorStream(true).redirectOutput(output).start();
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
