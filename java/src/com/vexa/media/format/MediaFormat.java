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
 */
public class MediaFormat {
    public int audio_pid = -1;
    public int video_pid = -1;
    public int pcr_pid = -1;
    public int aspect_ratio = -1;
    public int width = -1;
    public int height = -1;
    /** Bits per second; a long, so rates beyond 2^31 are kept whole. */
    public long bitrate = -1;
    public int video_codec = -1;
    public int audio_codec = -1;
    public int isLive = -1;
    public int isScrambled = -1;
}
