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
 * Every method may be called from any thread.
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

    /**
     * The media's title (the {@code title} tag).
     *
     * @return the title, or null when the media names none
     */
    public String title() {
        return tags.get("title");
    }

    /**
     * The performer (the {@code artist} tag).
     *
     * @return the artist, or null when the media names none
     */
    public String artist() {
        return tags.get("artist");
    }

    /**
     * The album the media belongs to (the {@code album} tag).
     *
     * @return the album, or null when the media names none
     */
    public String album() {
        return tags.get("album");
    }

    /**
     * The container's format as the demuxer names it (the
     * {@code container-format} tag).
     *
     * @return the format, for example {@code "Matroska"}, or null when the
     *     demuxer names none
     */
    public String containerFormat() {
        return tags.get("container-format");
    }

    /**
     * The codec of the video stream being played, as its tags describe it
     * (the {@code video-codec} tag).
     *
     * @return the codec's description, for example {@code "VP8"}, or null
     *     without video or when no element names it
     */
    public String videoCodec() {
        return tags.get("video-codec");
    }

    /**
     * The codec of the audio stream being played, as its tags describe it
     * (the {@code audio-codec} tag); after
     * {@link Handler#setAudioTrack(int)} that of the new stream.
     *
     * @return the codec's description, for example {@code "Vorbis"}, or null
     *     without audio or when no element names it
     */
    public String audioCodec() {
        return tags.get("audio-codec");
    }

    /**
     * The width of the pictures that reach the player's video sink (the
     * decoded size, before any pixel aspect correction).
     *
     * @return the width in pixels; 0 without video
     */
    public int width() {
        return width;
    }

    /**
     * The height of the pictures that reach the player's video sink.
     *
     * @return the height in pixels; 0 without video
     */
    public int height() {
        return height;
    }

    /**
     * The numerator of the pixel aspect ratio (a pixel's width over its
     * height): 720 x 480 at 32:27 is meant to be shown 853 x 480.
     *
     * @return the numerator, at least 1; 1 (of 1:1, square pixels) when the
     *     stream does not say and without video
     */
    public int parNumerator() {
        return parNumerator;
    }

    /**
     * The denominator of the pixel aspect ratio (see {@link #parNumerator()}).
     *
     * @return the denominator, at least 1; 1 when the stream does not say
     *     and without video
     */
    public int parDenominator() {
        return parDenominator;
    }

    /**
     * The frame rate of the video.
     *
     * @return frames per second; 0 when unknown or variable, and without
     *     video
     */
    public double frameRate() {
        return frameRate;
    }

    /**
     * The media's duration, as the pipeline answered it when this
     * information was read.
     *
     * @return the duration in nanoseconds, or -1 when unknown (a live stream,
     *     or not known yet)
     */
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

    /**
     * How many video streams the media holds.
     *
     * @return the number of video streams, 0 or more
     */
    public int videoTracks() {
        return videoTracks;
    }

    /**
     * How many audio streams the media holds; {@link Handler#setAudioTrack(int)}
     * takes an index below this number.
     *
     * @return the number of audio streams, 0 or more
     */
    public int audioTracks() {
        return audioTracks;
    }

    /**
     * How many subtitle streams the media holds, an external subtitle file
     * included; {@link Handler#setSubtitleTrack(int)} takes an index below
     * this number.
     *
     * @return the number of subtitle streams, 0 or more
     */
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

    /**
     * Every tag the media and its current streams carry, by GStreamer's tag
     * name ({@code "title"}, {@code "artist"}, {@code "video-codec"}, ...).
     * Several values of one tag are joined with {@code ", "}; pictures appear
     * only as their size ({@code "(1234 bytes)"}, see {@link #coverArt()}).
     *
     * @return an unmodifiable map, never null (empty without tags)
     */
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
