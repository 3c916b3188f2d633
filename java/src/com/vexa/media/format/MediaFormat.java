package com.vexa.media.format;

/**
 * Description of the media a player is given: stream identifiers, picture
 * size, bit rate, codecs and the live and scrambled flags.
 *
 * <p>Every field starts at -1, which means "not known". The native player
 * copies a value only when it is not negative, so -1 (or any negative
 * value) leaves what it already holds, while 0 is stored like any other
 * value. The field names and types are read by the native library and must
 * not change.
 *
 * <p>The library keeps these values with the player
 * ({@code Handler.setMediaFormat}) but does not interpret them: playback
 * finds everything it needs in the media itself. A plain mutable object,
 * not synchronized: fill it on one thread before handing it over.
 */
public class MediaFormat {
    /** The identifier (PID) of the audio stream in an MPEG transport stream; -1 when not known. */
    public int audio_pid = -1;
    /** The identifier (PID) of the video stream in an MPEG transport stream; -1 when not known. */
    public int video_pid = -1;
    /** The identifier (PID) of the stream that carries the program clock reference; -1 when not known. */
    public int pcr_pid = -1;
    /** The picture's aspect ratio as a code of the application's own; -1 when not known. */
    public int aspect_ratio = -1;
    /** The picture's width in pixels; -1 when not known. */
    public int width = -1;
    /** The picture's height in pixels; -1 when not known. */
    public int height = -1;
    /** The bit rate in bits per second; a long, so rates beyond 2^31 are kept whole; -1 when not known. */
    public long bitrate = -1;
    /** The video codec as a code of the application's own; -1 when not known. */
    public int video_codec = -1;
    /** The audio codec as a code of the application's own; -1 when not known. */
    public int audio_codec = -1;
    /** 1 when the media is a live stream, 0 when it is not, -1 when not known. */
    public int isLive = -1;
    /** 1 when the media is scrambled (encrypted), 0 when it is not, -1 when not known. */
    public int isScrambled = -1;
}
