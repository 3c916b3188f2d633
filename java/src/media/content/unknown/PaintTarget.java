package media.content.unknown;

import java.awt.image.BufferedImage;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Receiver of framebuffer paints. The library's framebuffer agent paints by
 * calling {@link GSTVideoComponentAWT}'s static paint method with a target
 * id, which is looked up here.
 */
abstract class PaintTarget {
    private static final ConcurrentHashMap<Integer, PaintTarget> TARGETS = new ConcurrentHashMap<>();
    private static final AtomicInteger NEXT_ID = new AtomicInteger();

    final int targetId;

    PaintTarget() {
        targetId = NEXT_ID.incrementAndGet();
    }

    final void register() {
        TARGETS.put(targetId, this);
    }

    final void unregister() {
        TARGETS.remove(targetId);
    }

    static PaintTarget lookup(int id) {
        return TARGETS.get(id);
    }

    /**
     * The painted picture: image holds the source rectangle's pixels, to be
     * shown at (dstX, dstY) scaled to dstWidth x dstHeight. Called on the
     * thread that asked for the paint, while the library holds the player's
     * frame lock: no frame native of the same player may be called here.
     */
    abstract void painted(BufferedImage image, int dstX, int dstY, int dstWidth, int dstHeight);

    /* Packs a source origin into the second paint value. */
    static int packOrigin(int x, int y) {
        return (x << 16) | (y & 0xFFFF);
    }

    /* Copies the source rectangle of the framebuffer words into an image. */
    static BufferedImage crop(int[] argb, int fbWidth, int fbHeight, int srcX, int srcY, int srcW, int srcH) {
        int x0 = Math.max(0, Math.min(srcX, fbWidth));
        int y0 = Math.max(0, Math.min(srcY, fbHeight));
        int w = Math.max(0, Math.min(srcW, fbWidth - x0));
        int h = Math.max(0, Math.min(srcH, fbHeight - y0));
        if (w == 0 || h == 0 || argb.length < fbWidth * fbHeight) {
            return null;
        }
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        image.setRGB(0, 0, w, h, argb, y0 * fbWidth + x0, fbWidth);
        return image;
    }
}
