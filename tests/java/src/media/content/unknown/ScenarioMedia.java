package media.content.unknown;

import com.sun.net.httpserver.HttpServer;

import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The scenario suite's media matrix: the same 2 s picture (colour bars that
 * move 4 pixels a frame, so that every frame differs from its neighbours)
 * with audio, in each container, made at test time; and GStreamer's own
 * decode of each clip, frame by frame, to compare the player's pictures with.
 */
final class ScenarioMedia {
    static final int WIDTH = 160, HEIGHT = 120, FPS = 25, FRAMES = 50;
    static final long FRAME_NANOS = 1_000_000_000L / FPS;
    private static final int AUDIO_BUFFERS = 2 * 44100 / 1024;

    final String name;
    /* The gst-launch elements that encode the video and the audio into a
     * muxer named mux, and the muxer's own description (with its sink). */
    private final String[] encoders;
    private final String[] needs;
    final boolean hls;
    /* How many frames from the target an accurate seek may land: none, but
     * for HLS, whose demuxer maps each fragment's time stamps to the
     * playlist's times and lands a few frames off (reported, see below). */
    final int landingTolerance;
    private String uri;
    private int[][] reference;
    private String skipReason;
    private long firstPictureNanos;

    private ScenarioMedia(String name, boolean hls, String[] needs, String... encoders) {
        this.name = name;
        this.hls = hls;
        this.landingTolerance = hls ? 5 : 0;
        this.needs = needs;
        this.encoders = encoders;
    }

    @Override
    public String toString() {
        return name;
    }

    static List<ScenarioMedia> matrix() {
        String aac = exists("avenc_aac") ? "avenc_aac" : "voaacenc";
        String h264 = "x264enc key-int-max=30 speed-preset=veryfast ! h264parse";
        return List.of(
            new ScenarioMedia("mp4", false, new String[] {"x264enc", aac, "mp4mux"},
                h264, aac, "mp4mux name=mux"),
            new ScenarioMedia("ts", false, new String[] {"x264enc", aac, "mpegtsmux"},
                h264, aac + " ! aacparse", "mpegtsmux name=mux"),
            new ScenarioMedia("mkv", false, new String[] {"x264enc", "vorbisenc", "matroskamux"},
                h264, "vorbisenc", "matroskamux name=mux"),
            new ScenarioMedia("webm", false, new String[] {"vp9enc", "opusenc", "webmmux"},
                "vp9enc deadline=1 keyframe-max-dist=30", "audioresample ! opusenc", "webmmux name=mux"),
            new ScenarioMedia("ogg", false, new String[] {"theoraenc", "vorbisenc", "oggmux"},
                "theoraenc keyframe-force=30", "vorbisenc", "oggmux name=mux"),
            new ScenarioMedia("avi", false, new String[] {"x264enc", "avimux"},
                h264, "audio/x-raw,format=S16LE", "avimux name=mux"),
            /* hlssink (one muxed stream, cut where it asked the encoder for a
             * key frame) and not hlssink2: hlssink2's splitmuxsink now and
             * then never finishes after the last segment is written. */
            new ScenarioMedia("hls", true, new String[] {"x264enc", aac, "mpegtsmux", "hlssink", "hlsdemux"},
                h264, aac + " ! aacparse",
                "mpegtsmux name=mux ! hlssink target-duration=1 playlist-length=0 max-files=0"));
    }

    /** Why this clip cannot be made here (an encoder missing), or null once it is made. */
    synchronized String prepare(Path dir, HlsServer server) {
        if (uri != null || skipReason != null) {
            return skipReason;
        }
        for (String element : needs) {
            if (!exists(element)) {
                return skipReason = "GStreamer element " + element + " is not installed for the test tools";
            }
        }
        List<String> cmd = new ArrayList<>();
        File decodeFrom;
        String video = "videotestsrc num-buffers=" + FRAMES + " pattern=smpte horizontal-speed=4 ! video/x-raw,format=I420,width="
            + WIDTH + ",height=" + HEIGHT + ",framerate=" + FPS + "/1 ! " + encoders[0];
        if (hls) {
            Path out = dir.resolve("hls");
            try {
                Files.createDirectories(out);
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
            cmd.addAll(split(encoders[2] + " location=" + out.resolve("seg%05d.ts") + " playlist-location="
                + out.resolve("index.m3u8")));
            cmd.addAll(split(video + " ! queue ! mux."));
            cmd.addAll(split(audio(440) + " ! " + encoders[1] + " ! queue ! mux."));
            Media.run(cmd.toArray(new String[0]));
            decodeFrom = concatenatedSegments(out);
            uri = server.uriOf("index.m3u8");
        } else {
            File clip = dir.resolve("scenario." + name).toFile();
            cmd.addAll(split(encoders[2] + " ! filesink location=" + clip));
            cmd.addAll(split(video + " ! queue ! mux."));
            cmd.addAll(split(audio(440) + " ! " + encoders[1] + " ! queue ! mux."));
            cmd.addAll(split(audio(880) + " ! " + encoders[1] + " ! queue ! mux."));
            Media.run(cmd.toArray(new String[0]));
            decodeFrom = clip;
            uri = clip.getAbsolutePath();
        }
        reference = referencePictures(decodeFrom, dir.resolve("ref-" + name + ".yuv").toFile());
        firstPictureNanos = firstPictureTime(uri.contains("://") ? uri : new File(uri).toURI().toString());
        return null;
    }

    /** The media time of reference frame 0 (a container may start its pictures after 0: MPEG-TS). */
    long firstPictureNanos() {
        return firstPictureNanos;
    }

    /** The reference frame shown at media time (ns). */
    int frameAt(long nanos) {
        return (int) ((nanos - firstPictureNanos) / FRAME_NANOS);
    }

    /** The middle of reference frame index, in media time (ns). */
    long midFrame(int index) {
        return firstPictureNanos + index * FRAME_NANOS + FRAME_NANOS / 2;
    }

    /* The stream time of the first decoded picture, as GStreamer's own
     * decoder bin gives it for the URI: its time stamp in the segment
     * before it (start and time: an MP4 edit list, an MPEG-TS clock). */
    private static long firstPictureTime(String uri) {
        // Only the first picture's line is needed: the tool is stopped once
        // it is written (with a second audio stream left unlinked its end of
        // stream may never come).
        Pattern first = Pattern.compile("pts: (\\d+):(\\d\\d):(\\d\\d)\\.(\\d{9})");
        String out = Media.runUntilOutput(first, split("uridecodebin uri=" + uri + " name=d d. ! video/x-raw ! fakesink "
            + "silent=false num-buffers=1 d. ! audio/x-raw ! fakesink").toArray(new String[0]));
        Matcher pts = first.matcher(out);
        if (!pts.find()) {
            throw new IllegalStateException("no time stamp of the first picture of " + uri + " in: " + out);
        }
        long stamp = ((Long.parseLong(pts.group(1)) * 60 + Long.parseLong(pts.group(2))) * 60
            + Long.parseLong(pts.group(3))) * 1_000_000_000L + Long.parseLong(pts.group(4));
        Matcher segment = Pattern.compile("start=\\(guint64\\)(\\d+).*?time=\\(guint64\\)(\\d+)")
            .matcher(out.substring(0, pts.start()));
        long start = 0, time = 0;
        while (segment.find()) {
            start = Long.parseLong(segment.group(1));
            time = Long.parseLong(segment.group(2));
        }
        return stamp - start + time;
    }

    String uri() {
        return uri;
    }

    /** The mean difference (levels per colour channel) of a picture from reference frame index. */
    double difference(int[] rgb, int index) {
        int[] ref = reference[index];
        long sum = 0;
        for (int i = 0; i < rgb.length; i++) {
            int p = rgb[i], q = ref[i];
            sum += Math.abs((p >> 16 & 0xFF) - (q >> 16 & 0xFF)) + Math.abs((p >> 8 & 0xFF) - (q >> 8 & 0xFF))
                + Math.abs((p & 0xFF) - (q & 0xFF));
        }
        return (double) sum / (3.0 * rgb.length);
    }

    /** The reference frame that a picture matches best. */
    int bestMatch(int[] rgb) {
        int best = 0;
        double least = Double.MAX_VALUE;
        for (int i = 0; i < reference.length; i++) {
            double d = difference(rgb, i);
            if (d < least) {
                least = d;
                best = i;
            }
        }
        return best;
    }

    int frames() {
        return reference.length;
    }

    private static String audio(int freq) {
        return "audiotestsrc num-buffers=" + AUDIO_BUFFERS + " freq=" + freq + " ! audioconvert";
    }

    /* Every frame as GStreamer decodes the clip (decodebin, one pass from
     * the start), converted to INT_SRGB words with the library's colour
     * model. */
    private static int[][] referencePictures(File clip, File yuv) {
        Media.run(split("filesrc location=" + clip + " ! decodebin name=d d. ! video/x-raw ! queue ! videoconvert ! "
            + "video/x-raw,format=I420,width=" + WIDTH + ",height=" + HEIGHT + " ! filesink location=" + yuv
            + " d. ! audio/x-raw ! queue ! fakesink").toArray(new String[0]));
        try {
            byte[] all = Files.readAllBytes(yuv.toPath());
            int frameBytes = WIDTH * HEIGHT * 3 / 2;
            int[][] pictures = new int[all.length / frameBytes][];
            for (int i = 0; i < pictures.length; i++) {
                pictures[i] = ReferenceConverter.i420ToIntSrgb(
                    Arrays.copyOfRange(all, i * frameBytes, (i + 1) * frameBytes), WIDTH, HEIGHT);
            }
            return pictures;
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    private static File concatenatedSegments(Path dir) {
        File all = dir.resolve("all-segments.ts").toFile();
        try (OutputStream out = Files.newOutputStream(all.toPath())) {
            File[] segments = dir.toFile().listFiles((d, n) -> n.startsWith("seg") && n.endsWith(".ts"));
            Arrays.sort(segments);
            for (File s : segments) {
                out.write(Files.readAllBytes(s.toPath()));
            }
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
        return all;
    }

    private static List<String> split(String description) {
        return Arrays.asList(description.trim().split("\\s+"));
    }

    static boolean exists(String element) {
        try {
            ProcessBuilder pb = new ProcessBuilder("gst-inspect-1.0", "--exists", element)
                .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD);
            String toolRegistry = System.getProperty("tessel.test.toolRegistry", "");
            if (!toolRegistry.isEmpty()) {
                pb.environment().put("GST_REGISTRY", toolRegistry);
                pb.environment().remove("GST_REGISTRY_FORK");
            }
            Process p = pb.start();
            return p.waitFor(60, TimeUnit.SECONDS) && p.exitValue() == 0;
        } catch (IOException e) {
            return false;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    /**
     * Serves the HLS folder on 127.0.0.1 (an ephemeral port), with the
     * Content-Length a segment source needs; stops on close or by itself
     * after ten minutes.
     */
    static final class HlsServer implements AutoCloseable {
        private final HttpServer server;
        private final Path root;

        HlsServer(Path root) throws IOException {
            this.root = root.resolve("hls");
            server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 8);
            server.createContext("/", exchange -> {
                String name = new File(exchange.getRequestURI().getPath()).getName();
                File file = this.root.resolve(name).toFile();
                try {
                    if (!file.isFile()) {
                        exchange.sendResponseHeaders(404, -1);
                        return;
                    }
                    byte[] body = Files.readAllBytes(file.toPath());
                    exchange.getResponseHeaders().add("Content-Type",
                        name.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
                    exchange.sendResponseHeaders(200, body.length);
                    exchange.getResponseBody().write(body);
                } finally {
                    exchange.close();
                }
            });
            server.start();
            Thread stopper = new Thread(() -> {
                try {
                    Thread.sleep(TimeUnit.MINUTES.toMillis(10));
                } catch (InterruptedException e) {
                    return;
                }
                server.stop(0);
            }, "hls-server-stopper");
            stopper.setDaemon(true);
            stopper.start();
        }

        String uriOf(String name) {
            return "http://127.0.0.1:" + server.getAddress().getPort() + "/" + name;
        }

        @Override
        public void close() {
            server.stop(0);
        }
    }
}
