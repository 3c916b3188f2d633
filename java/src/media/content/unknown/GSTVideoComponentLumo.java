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
 */
public class GSTVideoComponentLumo {
    private final Handler player;
    private final Target target = new Target();

    /* The picture of the paint in progress; only the grabbing thread. */
    private int[] grabbedPixels;
    private BufferedImage grabbed;

    public GSTVideoComponentLumo(Handler player) {
        this.player = player;
    }

    /** Stops receiving paints. */
    public void detach() {
        target.unregister();
    }

    /** Packed size (width << 16 | height) of the video, 0 when not known. */
    public int getVideoSize() {
        return nativeGetVideoSize(player.handle());
    }

    public int getOriginalVideoSize() {
        return nativeGetOriginalVideoSize(player.handle());
    }

    public int setVideoBounds(int x, int y, int width, int height) {
        return nativeSetVideoBounds(player.handle(), x, y, width, height);
    }

    /** The width of a packed size. */
    public static int widthOf(int packedSize) {
        return packedSize >>> 16;
    }

    /** The height of a packed size. */
    public static int heightOf(int packedSize) {
        return packedSize & 0xFFFF;
    }

    /**
     * The latest uploaded frame as a whole picture, or null when none was
     * uploaded yet (before the first frame update). Consumes the frame: the
     * main loop then uploads the next one.
     */
    public synchronized BufferedImage grabFrame() {
        int size = getVideoSize();
        int w = widthOf(size), h = heightOf(size);
        if (w <= 0 || h <= 0) {
            return null;
        }
        target.register();
        grabbed = null;
        player.paintFrame(target.targetId, 0, w, h, 0, 0, w, h);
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
