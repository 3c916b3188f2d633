package media.content.unknown;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.util.Arrays;
import java.util.Base64;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Objects;

/**
 * What a player knows about its media: the tags the streams carry, the
 * codecs, the decoded format, the picture's size, pixel aspect ratio and frame rate, the
 * duration, whether it can seek, and how many streams of each kind it holds.
 * Immutable; a player hands out a new one when something changes
 * ({@link Handler.Listener#mediaInfoChanged}).
 *
 * <p>Strings are null when the media does not say; numbers are 0 when there
 * is no video (size, frame rate) and -1 when the duration is not known.
 */
public final class MediaInfo {
    private final Map<String, String> tags;
    private final int width, height, parNumerator, parDenominator;
    private final double frameRate;
    private final long durationNanos;
    private final boolean seekable;
    private final int videoTracks, audioTracks, subtitleTracks;
    private final String videoFormat;
    private final boolean interlaced;
    private final byte[] coverArt;

    private MediaInfo(Map<String, String> tags, Map<String, String> facts) {
        this.tags = Collections.unmodifiableMap(tags);
        this.width = intOf(facts.get("width"), 0);
        this.height = intOf(facts.get("height"), 0);
        this.parNumerator = intOf(facts.get("par-n"), 1);
        this.parDenominator = intOf(facts.get("par-d"), 1);
        this.frameRate = doubleOf(facts.get("frame-rate"));
        this.durationNanos = longOf(facts.get("duration"), -1);
        this.seekable = "1".equals(facts.get("seekable"));
        this.videoTracks = intOf(facts.get("n-video"), 0);
        this.audioTracks = intOf(facts.get("n-audio"), 0);
        this.subtitleTracks = intOf(facts.get("n-text"), 0);
        this.videoFormat = facts.get("video-format");
        this.interlaced = "1".equals(facts.get("interlaced"));
        this.coverArt = bytesOf(facts.get("cover-art"));
    }

    /* From the library's list of names and values: "tag:NAME" entries are
     * the streams' tags, the others the facts the constructor reads. */
    static MediaInfo fromPairs(String[] pairs) {
        Map<String, String> tags = new LinkedHashMap<>();
        Map<String, String> facts = new LinkedHashMap<>();
        for (int i = 0; pairs != null && i + 1 < pairs.length; i += 2) {
            String name = pairs[i], value = pairs[i + 1];
            if (name == null || value == null) {
                continue;
            }
            if (name.startsWith("tag:")) {
                tags.put(name.substring(4), value);
            } else {
                facts.put(name, value);
            }
        }
        return new MediaInfo(tags, facts);
    }

    public String title() {
        return tags.get("title");
    }

    public String artist() {
        return tags.get("artist");
    }

    public String album() {
        return tags.get("album");
    }

    /** The container's format as the demuxer names it, for example "Matroska". */
    public String containerFormat() {
        return tags.get("container-format");
    }

    /** The codec of the video stream being played. */
    public String videoCodec() {
        return tags.get("video-codec");
    }

    /** The codec of the audio stream being played. */
    public String audioCodec() {
        return tags.get("audio-codec");
    }

    /** The decoded picture's width in pixels; 0 without video. */
    public int width() {
        return width;
    }

    public int height() {
        return height;
    }

    /** Pixel aspect ratio (1/1 for square pixels). */
    public int parNumerator() {
        return parNumerator;
    }

    public int parDenominator() {
        return parDenominator;
    }

    /** Frames per second; 0 when unknown or variable. */
    public double frameRate() {
        return frameRate;
    }

    /** -1 when unknown (a live stream, or not known yet). */
    public long durationNanos() {
        return durationNanos;
    }

    /**
     * Whether the media can seek: false for a stream that cannot, and for
     * media from an HTTP server that does not offer byte ranges.
     *
     * @return true when {@link Handler#seek(long)} can move the position
     */
    public boolean seekable() {
        return seekable;
    }

    public int videoTracks() {
        return videoTracks;
    }

    public int audioTracks() {
        return audioTracks;
    }

    public int subtitleTracks() {
        return subtitleTracks;
    }

    /**
     * The raw format in which the decoder delivered the pictures, by
     * GStreamer's name: for example {@code "I420"}, {@code "NV12"} (what
     * hardware decoders give), {@code "Y444"} or {@code "I420_10LE"}. The
     * player converts every such format itself, in one pass. Any thread.
     *
     * @return the format's name, or null without video (or before the first
     *     picture)
     */
    public String videoFormat() {
        return videoFormat;
    }

    /**
     * Whether the decoder delivers interlaced pictures (two fields woven into
     * one picture); the player deinterlaces them before they are shown, so
     * {@link #frameRate()} is then the field rate. Any thread.
     *
     * @return true for interlaced video, false for progressive video and
     *     without video
     */
    public boolean interlaced() {
        return interlaced;
    }

    /**
     * The picture attached to the media (the cover of an MP3, FLAC or Opus
     * file: the {@code image} tag, else the {@code preview-image} tag),
     * decoded anew on each call, so the caller may change it. Any thread;
     * decoding a large picture takes a while, so not the painting thread.
     *
     * @return the picture at its own size in pixels, or null when the media
     *     has none or its format cannot be decoded (javax.imageio reads PNG,
     *     JPEG, GIF and BMP)
     */
    public BufferedImage coverArt() {
        if (coverArt == null) {
            return null;
        }
        try {
            return javax.imageio.ImageIO.read(new ByteArrayInputStream(coverArt));
        } catch (IOException e) {
            return null;
        }
    }

    /** Every tag the streams carry, by GStreamer tag name ("title", "artist", "video-codec", ...). */
    public Map<String, String> tags() {
        return tags;
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof MediaInfo)) {
            return false;
        }
        MediaInfo m = (MediaInfo) o;
        return width == m.width && height == m.height && parNumerator == m.parNumerator
            && parDenominator == m.parDenominator && Double.compare(frameRate, m.frameRate) == 0
            && durationNanos == m.durationNanos && seekable == m.seekable && videoTracks == m.videoTracks
            && audioTracks == m.audioTracks && subtitleTracks == m.subtitleTracks && tags.equals(m.tags)
            && Objects.equals(videoFormat, m.videoFormat) && interlaced == m.interlaced
            && Arrays.equals(coverArt, m.coverArt);
    }

    @Override
    public int hashCode() {
        return Objects.hash(tags, width, height, durationNanos, audioTracks, subtitleTracks);
    }

    @Override
    public String toString() {
        return "MediaInfo[" + width + "x" + height + " par " + parNumerator + "/" + parDenominator + ", "
            + frameRate + " fps, duration " + durationNanos + " ns" + (seekable ? ", seekable" : "")
            + ", tracks v" + videoTracks + " a" + audioTracks + " s" + subtitleTracks
            + (videoFormat != null ? ", format " + videoFormat : "") + (interlaced ? ", interlaced" : "")
            + ", tags " + tags + "]";
    }

    private static int intOf(String s, int fallback) {
        try {
            return s == null ? fallback : Integer.parseInt(s);
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    private static byte[] bytesOf(String base64) {
        try {
            return base64 == null ? null : Base64.getDecoder().decode(base64);
        } catch (IllegalArgumentException e) {
            return null;
        }
    }

    private static long longOf(String s, long fallback) {
        try {
            return s == null ? fallback : Long.parseLong(s);
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    private static double doubleOf(String s) {
        try {
            return s == null ? 0 : Double.parseDouble(s);
        } catch (NumberFormatException e) {
            return 0;
        }
    }
}
