package media.content.unknown;

import java.awt.Canvas;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.image.BufferedImage;

/**
 * An AWT component that shows a player's video.
 *
 * <p>On every frame update it asks the library to paint
 * ({@code Handler.nativePaintFrame}); the library's framebuffer agent then
 * calls {@link #paintFramebuffer} with the framebuffer's pixels, and the
 * component draws them. The eight paint values mean:
 * <ul>
 * <li>p1: the id of the component that receives the paint;</li>
 * <li>p2: the source origin in the video, x in the upper 16 bits, y in the lower 16;</li>
 * <li>p3, p4: source width and height in video pixels;</li>
 * <li>p5, p6: destination x and y in the component;</li>
 * <li>p7, p8: destination width and height.</li>
 * </ul>
 * While the video is streaming the library skips a paint whose destination
 * is smaller than its source (it does not scale down per frame). The
 * component therefore scales the whole picture up to fit, keeping its
 * aspect, when it is at least as large as the video, and shows the centre of
 * the video at its own size when it is smaller.
 */
public class GSTVideoComponentAWT extends Canvas {
    private static final long serialVersionUID = 1L;

    private final transient Handler player;
    private final transient Target target = new Target();
    private final transient Handler.Listener listener;

    /* The last painted picture and where it goes; guarded by this. */
    private transient BufferedImage picture;
    private int dstX, dstY, dstW, dstH;
    private volatile int videoWidth, videoHeight;

    public GSTVideoComponentAWT(Handler player) {
        this.player = player;
        setBackground(Color.BLACK);
        target.register();
        listener = new Handler.Listener() {
            @Override
            public void sizeChanged(Handler p, int width, int height) {
                videoWidth = width;
                videoHeight = height;
            }

            @Override
            public void frameUpdated(Handler p) {
                paintFrame();
            }
        };
        player.addListener(listener);
    }

    /** Stops showing the player. */
    public void detach() {
        player.removeListener(listener);
        target.unregister();
    }

    /** The last picture shown, or null. */
    public synchronized BufferedImage currentPicture() {
        return picture;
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

    @Override
    public Dimension getPreferredSize() {
        int w = videoWidth, h = videoHeight;
        return w > 0 && h > 0 ? new Dimension(w, h) : new Dimension(320, 240);
    }

    /** Asks the library to paint the current frame into this component. */
    public void paintFrame() {
        int vw = videoWidth, vh = videoHeight;
        if (vw <= 0 || vh <= 0) {
            // attached after the size was announced: ask for it
            int size = getVideoSize();
            videoWidth = vw = size >>> 16;
            videoHeight = vh = size & 0xFFFF;
        }
        int cw = getWidth(), ch = getHeight();
        if (vw <= 0 || vh <= 0 || cw <= 0 || ch <= 0) {
            // Still consume the frame, so that the next one is uploaded.
            player.paintFrame(target.targetId, 0, 1, 1, 0, 0, 1, 1);
            return;
        }
        if (cw >= vw && ch >= vh) {
            double scale = Math.min((double) cw / vw, (double) ch / vh);
            int w = Math.max(vw, (int) (vw * scale));
            int h = Math.max(vh, (int) (vh * scale));
            player.paintFrame(target.targetId, 0, vw, vh, (cw - w) / 2, (ch - h) / 2, w, h);
        } else {
            int w = Math.min(vw, cw), h = Math.min(vh, ch);
            int sx = (vw - w) / 2, sy = (vh - h) / 2;
            player.paintFrame(target.targetId, PaintTarget.packOrigin(sx, sy), w, h,
                              (cw - w) / 2, (ch - h) / 2, w, h);
        }
    }

    @Override
    public void update(Graphics g) {
        paint(g);
    }

    @Override
    public void paint(Graphics g) {
        BufferedImage image;
        int x, y, w, h;
        synchronized (this) {
            image = picture;
            x = dstX;
            y = dstY;
            w = dstW;
            h = dstH;
        }
        g.setColor(getBackground());
        g.fillRect(0, 0, getWidth(), getHeight());
        if (image != null) {
            g.drawImage(image, x, y, w, h, null);
        }
    }

    private final class Target extends PaintTarget {
        @Override
        void painted(BufferedImage image, int x, int y, int w, int h) {
            synchronized (GSTVideoComponentAWT.this) {
                picture = image;
                dstX = x;
                dstY = y;
                dstW = w;
                dstH = h;
            }
            repaint();
        }
    }

    /**
     * Called by the library's framebuffer agent from inside
     * {@code Handler.nativePaintFrame}: argb holds the framebuffer's
     * fbWidth x fbHeight INT_SRGB words, and p1 to p8 are the paint values
     * described in the class comment. Never throws back into the library.
     */
    static void paintFramebuffer(int[] argb, int fbWidth, int fbHeight, int p1, int p2, int p3, int p4,
                                 int p5, int p6, int p7, int p8) {
        try {
            PaintTarget target = PaintTarget.lookup(p1);
            if (target == null || argb == null) {
                return;
            }
            BufferedImage image = PaintTarget.crop(argb, fbWidth, fbHeight, p2 >>> 16, p2 & 0xFFFF, p3, p4);
            if (image != null) {
                target.painted(image, p5, p6, p7, p8);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    native int nativeSetVideoBounds(int handle, int x, int y, int width, int height);

    native int nativeGetOriginalVideoSize(int handle);

    native int nativeGetVideoSize(int handle);
}
