package media.content.unknown;

import java.awt.image.BufferedImage;

/**
 * Video access for a consumer without an AWT display: the picture size,
 * the output bounds, and whole frames as images.
 *
 * <p>{@link #grabFrame()} takes the frame the main loop last handed to the
 * framebuffer (the one announced by the last frame update) through the
 * library's paint path, which covers every pixel; {@link Handler#readFrame}
 * gives the raw bytes of the current frame instead.
 *
 * <p>Sizes are packed into one int: the width in the upper 16 bits, the
 * height in the lower 16 ({@code width << 16 | height}); {@link #widthOf}
 * and {@link #heightOf} unpack them. Every method may be called from any
 * thread and sends no listener event. The size and bounds calls ask the
 * library even without media; it then answers 0 and logs an ERROR line.
 *
 * <p>The library's table of paint targets refers to this object only while
 * {@link #grabFrame()} runs, so it never keeps a forgotten player alive.
 */
public class GSTVideoComponentLumo {
    private final Handler player;
    private final Target target = new Target();

    /* The picture of the paint in progress; only the grabbing thread. */
    private int[] grabbedPixels;
    private BufferedImage grabbed;

    /**
     * Makes the video access of a player; it receives nothing until
     * {@link #grabFrame()} asks for a frame.
     *
     * @param player the player whose video it reads; not null
     */
    public GSTVideoComponentLumo(Handler player) {
        this.player = player;
    }

    /**
     * Stops receiving paints. A grab registers this object with the
     * library's paint targets only while it runs, so this is needed only
     * against a grab still running on another thread; it does nothing
     * otherwise.
     */
    public void detach() {
        target.unregister();
    }

    /**
     * The size of the decoded picture, packed: {@code width << 16 | height}
     * in pixels (each at most 8192, so the value is never negative). Unpack
     * it with {@link #widthOf} and {@link #heightOf}.
     *
     * @return the packed size; 0 before the first frame's format is known,
     *     without media and after a close
     */
    public int getVideoSize() {
        return nativeGetVideoSize(player.handle());
    }

    /**
     * The video's original size, packed as {@link #getVideoSize()}: the
     * library does not scale the picture, so this is the same size.
     *
     * @return the packed size ({@code width << 16 | height}); 0 when
     *     {@link #getVideoSize()} is 0
     */
    public int getOriginalVideoSize() {
        return nativeGetOriginalVideoSize(player.handle());
    }

    /**
     * Accepted and ignored: the library has no presentation layer of its
     * own, the application places the picture itself.
     *
     * @param x the left edge in pixels (ignored)
     * @param y the top edge in pixels (ignored)
     * @param width the width in pixels (ignored)
     * @param height the height in pixels (ignored)
     * @return always 0
     */
    public int setVideoBounds(int x, int y, int width, int height) {
        return nativeSetVideoBounds(player.handle(), x, y, width, height);
    }

    /**
     * The width of a packed size.
     *
     * @param packedSize a size as {@link #getVideoSize()} gives it
     * @return the width in pixels (the upper 16 bits)
     */
    public static int widthOf(int packedSize) {
        return packedSize >>> 16;
    }

    /**
     * The height of a packed size.
     *
     * @param packedSize a size as {@link #getVideoSize()} gives it
     * @return the height in pixels (the lower 16 bits)
     */
    public static int heightOf(int packedSize) {
        return packedSize & 0xFFFF;
    }

    /**
     * The latest uploaded frame as a whole picture, painted on the calling
     * thread. Consumes the frame: the main loop then uploads the next one.
     * One grab at a time per object.
     *
     * @return a new {@code TYPE_INT_RGB} image at the video's size, or null
     *     when the size is not known or no frame was uploaded yet (before the
     *     first {@code frameUpdated})
     */
    public synchronized BufferedImage grabFrame() {
        int size = getVideoSize();
        int w = widthOf(size), h = heightOf(size);
        if (w <= 0 || h <= 0) {
            return null;
        }
        // Registered only while the paint runs on this thread: the static
        // table of targets must not keep this object (and its player) alive.
        target.register();
        grabbed = null;
        try {
            player.paintFrame(target.targetId, 0, w, h, 0, 0, w, h);
        } finally {
            target.unregister();
        }
        BufferedImage image = grabbed;
        grabbed = null;
        grabbedPixels = null;
        return image;
    }

    private final class Target extends PaintTarget {
        @Override
        int[] pixelsFor(int width, int height) {
            grabbedPixels = new int[width * height];
            return grabbedPixels;
        }

        @Override
        void painted(int width, int height, int generation, int x, int y, int w, int h) {
            BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
            image.getRaster().setDataElements(0, 0, width, height, grabbedPixels);
            grabbed = image;
        }
    }

    native int nativeSetVideoBounds(int handle, int x, int y, int width, int height);

    native int nativeGetOriginalVideoSize(int handle);

    native int nativeGetVideoSize(int handle);
}
