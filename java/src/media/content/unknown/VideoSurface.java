package media.content.unknown;

import java.awt.Color;
import java.awt.Component;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.event.ComponentAdapter;
import java.awt.event.ComponentEvent;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.awt.image.DirectColorModel;
import java.awt.image.Raster;
import java.awt.image.WritableRaster;
import java.util.function.IntSupplier;

/**
 * What {@link GSTVideoComponentAWT} and {@link GSTVideoComponentSwing} share:
 * every frame update of the player is painted, at the video's full size,
 * into one image per picture size (a {@code BufferedImage} over the int[]
 * that the library's framebuffer agent writes), and that image is drawn
 * scaled to fit the component, up or down, keeping the aspect, with bars
 * around it. Only the bars are filled: the picture area is never cleared,
 * so nothing flickers.
 *
 * <p>Threads: {@link #requestPaint()} runs on the player's event thread (the
 * agent's call-backs into the target run inside it), {@link #draw} on the
 * component's painting thread. The picture fields are guarded by this
 * object; the pixels of an array by the array's own monitor, which the agent
 * holds while it writes and {@link #draw} holds while it reads.
 */
final class VideoSurface {
    private static final DirectColorModel RGB = new DirectColorModel(24, 0xFF0000, 0xFF00, 0xFF);

    private final Handler player;
    private final Component component;
    private final IntSupplier packedVideoSize;
    private final Target target = new Target();
    private final Handler.Listener listener;

    /* The video size announced by the player; 0 until known. */
    private volatile int videoWidth, videoHeight;

    /* The width of a video pixel over its height, read from the player
     * when it announces a size or new media information (the engine
     * announces a size change when only the ratio changes, too); 1 until
     * known. Written on the player's event thread, read when drawing. */
    private volatile double pixelAspect = 1.0;

    /* The array the agent writes into and its image, reused while the
     * picture size stays; guarded by this. */
    private int[] backPixels;
    private BufferedImage backImage;
    private int backWidth, backHeight;

    /* The picture to draw: the image, its array, its size and the frame it
     * holds; guarded by this. */
    private BufferedImage image;
    private int[] pixels;
    private int pictureWidth, pictureHeight;
    private int generation;
    private boolean hasPicture;

    /* Painting thread only: the frame drawn last, and the picture scaled
     * down to where it goes (one image per destination size, refilled per
     * frame), so that only the pixels shown travel to the display. */
    private int drawnGeneration;
    private boolean drewAny;
    private volatile long framesShown;
    private BufferedImage reduced;
    private Graphics2D reducedGraphics;
    private int reducedGeneration;
    private int[] reducedFrom;

    VideoSurface(Handler player, Component component, IntSupplier packedVideoSize) {
        this.player = player;
        this.component = component;
        this.packedVideoSize = packedVideoSize;
        target.register();
        listener = new Handler.Listener() {
            @Override
            public void sizeChanged(Handler p, int width, int height) {
                videoWidth = width;
                videoHeight = height;
                refreshPixelAspect();
            }

            @Override
            public void mediaInfoChanged(Handler p, MediaInfo info) {
                refreshPixelAspect();
            }

            @Override
            public void frameUpdated(Handler p) {
                requestPaint();
            }

            @Override
            public void stateChanged(Handler p, Handler.State state) {
                // New media, a failure or the close: the old picture goes
                // until the next media's first frame.
                if (state == Handler.State.OPENING || state == Handler.State.FAILED
                        || state == Handler.State.CLOSED) {
                    clearPicture();
                }
            }
        };
        player.addListener(listener);
        component.addComponentListener(new ComponentAdapter() {
            @Override
            public void componentResized(ComponentEvent e) {
                component.repaint();
            }
        });
        // Attached to a player that already shows a frame: show it too.
        if (player.isOpen() && packedVideoSize.getAsInt() != 0) {
            refreshPixelAspect();
            requestPaint();
        }
    }

    void detach() {
        player.removeListener(listener);
        target.unregister();
    }

    int videoWidth() {
        return videoWidth;
    }

    int videoHeight() {
        return videoHeight;
    }

    /** The size the video is meant to be shown at (its width scaled by the pixel aspect ratio), or the fallback. */
    Dimension displaySize(Dimension fallback) {
        int w = videoWidth, h = videoHeight;
        if (w <= 0 || h <= 0) {
            return fallback;
        }
        return new Dimension(Math.max(1, (int) Math.round(w * pixelAspect)), h);
    }

    long framesShown() {
        return framesShown;
    }

    /** The width of a video pixel over its height (1 for square pixels or when not known). */
    double pixelAspectRatio() {
        return pixelAspect;
    }

    /* Reads the stream's pixel aspect ratio from the player; keeps the last
     * one while the player does not know it (0: no size yet). A short native
     * call under the engine's frame lock; never on the painting thread. */
    private void refreshPixelAspect() {
        long ratio = Handler.nativeGetPixelAspectRatio(player.handle());
        long numerator = ratio >>> 32, denominator = ratio & 0xFFFFFFFFL;
        if (numerator > 0 && denominator > 0) {
            pixelAspect = (double) numerator / denominator;
            component.repaint();
        }
    }

    /**
     * Has the library paint the current frame at full size into this
     * surface's image; the component then repaints. A paint into a
     * destination as large as its source is never skipped by the library,
     * so every frame that reaches here is shown.
     */
    void requestPaint() {
        int vw = videoWidth, vh = videoHeight;
        if (vw <= 0 || vh <= 0) {
            // attached after the size was announced: ask for it
            int size = packedVideoSize.getAsInt();
            vw = size >>> 16;
            vh = size & 0xFFFF;
            if (vw > 0 && vh > 0) {
                videoWidth = vw;
                videoHeight = vh;
                refreshPixelAspect();
            }
        }
        if (vw <= 0 || vh <= 0) {
            // Still consume the frame, so that the next one is uploaded.
            player.paintFrame(target.targetId, 0, 1, 1, 0, 0, 1, 1);
            return;
        }
        player.paintFrame(target.targetId, 0, vw, vh, 0, 0, vw, vh);
    }

    /* Shows the background until the next frame is painted. */
    private void clearPicture() {
        synchronized (this) {
            hasPicture = false;
        }
        component.repaint();
    }

    /** A copy of the last picture painted, or null. */
    BufferedImage currentPicture() {
        BufferedImage shown;
        int[] px;
        int w, h;
        synchronized (this) {
            if (!hasPicture) {
                return null;
            }
            shown = image;
            px = pixels;
            w = pictureWidth;
            h = pictureHeight;
        }
        BufferedImage copy = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        synchronized (px) {
            copy.setData(shown.getRaster());
        }
        return copy;
    }

    /** Where the picture goes in a component of width x height, or null when there is none. */
    Rectangle pictureBounds(int width, int height) {
        int w, h;
        synchronized (this) {
            if (!hasPicture) {
                return null;
            }
            w = pictureWidth;
            h = pictureHeight;
        }
        return fit(w, h, pixelAspectRatio(), width, height);
    }

    /**
     * Draws the picture into g (a component of width x height): scaled to
     * fit, centred, the rest filled with background. Painting thread.
     */
    void draw(Graphics g, int width, int height, Color background) {
        BufferedImage shown;
        int[] px;
        int w, h, frame;
        synchronized (this) {
            shown = hasPicture ? image : null;
            px = pixels;
            w = pictureWidth;
            h = pictureHeight;
            frame = generation;
        }
        g.setColor(background);
        if (shown == null) {
            g.fillRect(0, 0, width, height);
            return;
        }
        Rectangle r = fit(w, h, pixelAspectRatio(), width, height);
        g.fillRect(0, 0, width, r.y);
        g.fillRect(0, r.y + r.height, width, height - r.y - r.height);
        g.fillRect(0, r.y, r.x, r.height);
        g.fillRect(r.x + r.width, r.y, width - r.x - r.width, r.height);
        boolean newFrame = !drewAny || frame != drawnGeneration;
        if (r.width < w && r.height < h) {
            // Scaled down here: the display then receives the small picture,
            // not the whole frame.
            if (reduced == null || reduced.getWidth() != r.width || reduced.getHeight() != r.height) {
                if (reducedGraphics != null) {
                    reducedGraphics.dispose();
                }
                reduced = new BufferedImage(r.width, r.height, BufferedImage.TYPE_INT_RGB);
                reducedGraphics = reduced.createGraphics();
                reducedFrom = null;
            }
            if (newFrame || reducedFrom != px || reducedGeneration != frame) {
                synchronized (px) {
                    reducedGraphics.drawImage(shown, 0, 0, r.width, r.height, 0, 0, w, h, null);
                }
                reducedFrom = px;
                reducedGeneration = frame;
            }
            g.drawImage(reduced, r.x, r.y, null);
        } else {
            synchronized (px) {
                g.drawImage(shown, r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, w, h, null);
            }
        }
        if (newFrame) {
            drewAny = true;
            drawnGeneration = frame;
            framesShown++;
        }
    }

    /**
     * The largest rectangle with the picture's display aspect (width x
     * height pixels of pixelAspect) that fits into an area, centred in it.
     */
    static Rectangle fit(int width, int height, double pixelAspect, int areaWidth, int areaHeight) {
        if (areaWidth <= 0 || areaHeight <= 0 || width <= 0 || height <= 0) {
            return new Rectangle(0, 0, Math.max(areaWidth, 0), Math.max(areaHeight, 0));
        }
        double aspect = width * pixelAspect / height;
        int w = areaWidth, h = (int) Math.round(areaWidth / aspect);
        if (h > areaHeight) {
            h = areaHeight;
            w = (int) Math.round(areaHeight * aspect);
        }
        w = Math.max(1, Math.min(w, areaWidth));
        h = Math.max(1, Math.min(h, areaHeight));
        return new Rectangle((areaWidth - w) / 2, (areaHeight - h) / 2, w, h);
    }

    private final class Target extends PaintTarget {
        @Override
        int[] pixelsFor(int width, int height) {
            synchronized (VideoSurface.this) {
                if (backPixels == null || backWidth != width || backHeight != height) {
                    backPixels = new int[width * height];
                    WritableRaster raster = Raster.createPackedRaster(new DataBufferInt(backPixels, backPixels.length),
                        width, height, width, RGB.getMasks(), null);
                    backImage = new BufferedImage(RGB, raster, false, null);
                    backWidth = width;
                    backHeight = height;
                }
                return backPixels;
            }
        }

        @Override
        void painted(int width, int height, int frame, int dstX, int dstY, int dstWidth, int dstHeight) {
            synchronized (VideoSurface.this) {
                image = backImage;
                pixels = backPixels;
                pictureWidth = width;
                pictureHeight = height;
                generation = frame;
                hasPicture = true;
            }
            component.repaint();
        }
    }
}
