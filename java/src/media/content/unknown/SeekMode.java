package media.content.unknown;

/**
 * How precisely {@link Handler#seek(long, SeekMode)} lands.
 */
public enum SeekMode {
    /**
     * The picture and the position after the seek are those of the time
     * asked for, within one frame, whatever the container: the media is
     * decoded from the key frame before that time and the frames before it
     * are dropped. The default of {@link Handler#seek(long)}.
     */
    ACCURATE,
    /**
     * The seek lands on the key frame at or before the time asked for,
     * which is quicker to decode: for scrubbing (a slider dragged across
     * the media), followed by an {@link #ACCURATE} seek where the user lets
     * go. The position afterwards reads the key frame's time once the
     * picture is there.
     */
    FAST
}
