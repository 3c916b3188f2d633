package media.content.unknown;

import java.awt.Color;
import java.awt.Component;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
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
 * the picture is one image per picture size (a {@code BufferedImage} over an
 * int[]), and the library converts each decoded frame straight into that
 * int[] when the component draws, so that a frame shown costs one
 * conversion and Java2D's transfer, and a frame that is never drawn is never
 * converted. The image is drawn scaled to fit the component, up or down,
 * keeping the aspect, with bars around it. Only the bars are filled: the
 * picture area is never cleared, so nothing flickers.
 *
 * <p>Media without a picture of its own (audio with an attached picture)
 * shows its cover art instead, scaled to fit with the same bars: the art
 * comes with the media information, is decoded once per media and scaled
 * once per component size, and goes on new media, a failure or the close,
 * like the picture. A video frame, once there is one, is drawn instead.
 *
 * <p>Threads: the player's event thread only asks for a repaint; {@link
 * #draw} runs on the component's painting thread, {@link #currentPicture}
 * on any. The picture fields are guarded by this object; the pixels of an
 * array by the array's own monitor, held while the library writes a frame
 * into it and while it is read (drawn or copied), so that no picture ever
 * mixes two frames.
 */
final class VideoSurface {
    private static final DirectColorModel RGB = new DirectColorModel(24, 0xFF0000, 0xFF00, 0xFF);

    /* Answers of nativeConvertFrame besides a frame's generation (> 0). */
    private static final int SAME_FRAME = 0, NO_FRAME = -1, OTHER_SIZE = -2;

    private final Handler player;
    private final Component component;
    private final IntSupplier packedVideoSize;
    private final Handler.Listener listener;

    /* The video size announced by the player; 0 until known. */
    private volatile int videoWidth, videoHeight;

    /* The width of a video pixel over its height, read from the player
     * when it announces a size or new media information (the engine
     * announces a size change when only the ratio changes, too); 1 until
     * known. Written on the player's event thread, read when drawing. */
    private volatile double pixelAspect = 1.0;

    /* The picture: the image, its array, its size and the generation of the
     * frame it holds (0: none yet); guarded by this. The array is replaced
     * only when the picture size changes. */
    private BufferedImage image;
    private int[] pixels;
    private int pictureWidth, pictureHeight;
    private int generation;

    /* Painting thread only: the frame drawn last, and the picture scaled
     * down to where it goes (one image per destination size, refilled per
     * frame), so that only the pixels shown travel to the display. */
    private int drawnGeneration;
    private volatile long framesShown;
    private BufferedImage reduced;
    private Graphics2D reducedGraphics;
    private int reducedGeneration;
    private int[] reducedFrom;

    /* The media's cover art as decoded, or null: written on the player's
     * event thread (set from the media information, dropped with the
     * picture), read when drawing. */
    private volatile BufferedImage cover;

    /* Painting thread only: the cover art scaled to where it goes, and the
     * art it was scaled from (made again only for new art or a new size). */
    private BufferedImage scaledCover;
    private BufferedImage scaledCoverFrom;

    VideoSurface(Handler player, Component component, IntSupplier packedVideoSize) {
        this.player = player;
        this.component = component;
        this.packedVideoSize = packedVideoSize;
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
                takeCoverArt(info);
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
        player.addVideoListener(listener);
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
        if (player.isOpen()) {
            takeCoverArt(player.getMediaInfo());
        }
    }

    /* Decodes the media's cover art the first time the media information
     * carries one (the information is announced again when tags change;
     * the art is decoded once per media). Player's event thread. */
    private void takeCoverArt(MediaInfo info) {
        if (cover != null || info == null) {
            return;
        }
        BufferedImage art = info.coverArt();
        if (art != null) {
            cover = art;
            component.repaint();
        }
    }

    void detach() {
        player.removeListener(listener);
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

    /** A new frame is there: the component repaints (repaints asked for meanwhile merge into one). */
    void requestPaint() {
        component.repaint();
    }

    /**
     * Brings the newest frame into the picture: the library converts it into
     * the picture's array (made anew only for a new picture size) under the
     * array's monitor. Nothing is converted when the picture already holds
     * it. Any thread.
     */
    private void takeNewestFrame() {
        for (int attempt = 0; attempt < 2; attempt++) {
            int vw = videoWidth, vh = videoHeight;
            if (vw <= 0 || vh <= 0 || attempt > 0) {
                // Not announced yet, or the frame has another size than the
                // one last announced: ask for the current one.
                int size = packedVideoSize.getAsInt();
                vw = size >>> 16;
                vh = size & 0xFFFF;
                if (vw <= 0 || vh <= 0) {
                    return;
                }
                if (vw != videoWidth || vh != videoHeight) {
                    videoWidth = vw;
                    videoHeight = vh;
                    component.repaint();
                }
            }
            int[] px;
            int known;
            synchronized (this) {
                if (pixels == null || pictureWidth != vw || pictureHeight != vh) {
                    int[] fresh = new int[vw * vh];
                    WritableRaster raster = Raster.createPackedRaster(new DataBufferInt(fresh, fresh.length),
                        vw, vh, vw, RGB.getMasks(), null);
                    image = new BufferedImage(RGB, raster, false, null);
                    pixels = fresh;
                    pictureWidth = vw;
                    pictureHeight = vh;
                    generation = 0;
                }
                px = pixels;
                known = generation;
            }
            int answer;
            synchronized (px) {
                answer = nativeConvertFrame(player.handle(), px, vw, vh, known);
            }
            if (answer > 0) {
                synchronized (this) {
                    if (pixels == px) {
                        generation = answer;
                    }
                }
            }
            if (answer != OTHER_SIZE) {
                return;
            }
        }
    }

    /* Shows the background until the next media's first frame is taken. */
    private void clearPicture() {
        synchronized (this) {
            generation = 0;
        }
        cover = null;
        component.repaint();
    }

    /** A copy of the current picture (at the video's size), or null when there is none yet. */
    BufferedImage currentPicture() {
        takeNewestFrame();
        BufferedImage shown;
        int[] px;
        int w, h;
        synchronized (this) {
            if (generation == 0) {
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
            if (generation == 0) {
                return null;
            }
            w = pictureWidth;
            h = pictureHeight;
        }
        return fit(w, h, pixelAspectRatio(), width, height);
    }

    /**
     * Draws the newest frame into g (a component of width x height): scaled
     * to fit, centred, the rest filled with background. Painting thread.
     */
    void draw(Graphics g, int width, int height, Color background) {
        takeNewestFrame();
        BufferedImage shown;
        int[] px;
        int w, h, frame;
        synchronized (this) {
            shown = generation != 0 ? image : null;
            px = pixels;
            w = pictureWidth;
            h = pictureHeight;
            frame = generation;
        }
        g.setColor(background);
        if (shown == null) {
            drawCoverArt(g, width, height);
            return;
        }
        Rectangle r = fit(w, h, pixelAspectRatio(), width, height);
        fillBars(g, r, width, height);
        boolean newFrame = frame != drawnGeneration;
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
            drawnGeneration = frame;
            framesShown++;
        }
    }

    /* Fills the component but r with the current colour. */
    private static void fillBars(Graphics g, Rectangle r, int width, int height) {
        g.fillRect(0, 0, width, r.y);
        g.fillRect(0, r.y + r.height, width, height - r.y - r.height);
        g.fillRect(0, r.y, r.x, r.height);
        g.fillRect(r.x + r.width, r.y, width - r.x - r.width, r.height);
    }

    /* No frame: the cover art scaled to fit, with bars in the current
     * colour, or the background alone. The art is scaled into an image of
     * its own only when the art or the size changed, so a repaint draws
     * that image as it is and allocates nothing. Painting thread. */
    private void drawCoverArt(Graphics g, int width, int height) {
        BufferedImage art = cover;
        if (art == null) {
            scaledCover = null;
            scaledCoverFrom = null;
            g.fillRect(0, 0, width, height);
            return;
        }
        Rectangle r = fit(art.getWidth(), art.getHeight(), 1.0, width, height);
        fillBars(g, r, width, height);
        if (scaledCoverFrom != art || scaledCover.getWidth() != r.width || scaledCover.getHeight() != r.height) {
            scaledCover = new BufferedImage(r.width, r.height, BufferedImage.TYPE_INT_RGB);
            Graphics2D scaling = scaledCover.createGraphics();
            try {
                scaling.setRenderingHint(RenderingHints.KEY_INTERPOLATION,
                    RenderingHints.VALUE_INTERPOLATION_BILINEAR);
                scaling.drawImage(art, 0, 0, r.width, r.height, null);
            } finally {
                scaling.dispose();
            }
            scaledCoverFrom = art;
        }
        g.drawImage(scaledCover, r.x, r.y, null);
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

    /**
     * Converts the player's current frame into pixels (width x height
     * INT_SRGB words, rows packed) unless it is the frame of generation
     * known. Returns the generation of the frame written (above 0), 0 when
     * it is the known one (nothing written), -1 when there is no frame (or
     * no live player, or the conversion failed), -2 when the frame has
     * another size. The caller holds the array's monitor.
     */
    private static native int nativeConvertFrame(int handle, int[] pixels, int width, int height, int known);
}
