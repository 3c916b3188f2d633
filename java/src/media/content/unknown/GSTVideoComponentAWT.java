package media.content.unknown;

import java.awt.Canvas;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.image.BufferedImage;

/**
 * An AWT component that shows a player's video, scaled to fit, up or down,
 * keeping its aspect, with black bars around it.
 *
 * <p>On every frame update it repaints; when it draws, the library
 * converts the newest decoded frame straight into the component's image
 * (one per picture size), and the component draws that image scaled. A
 * frame costs one conversion and Java2D's transfer to the screen; frames
 * that come faster than the component draws are never converted, and no
 * drawn picture ever mixes two frames.
 *
 * <p>Drawing fills only the bars and draws the picture over its area
 * without clearing it first, so the picture never flickers.
 * {@link #framesShown()} counts the distinct frames drawn.
 *
 * <p>Media without video (no video stream, or none that ever delivered a
 * frame) shows its cover art ({@link MediaInfo#coverArt()}) instead,
 * scaled to fit, up or down, keeping its aspect, with the same bars. The
 * art is taken from the media information when it arrives (on the player's
 * event thread), decoded once per media and scaled once per component
 * size, so a repaint allocates nothing. It goes when new media opens, the
 * open fails or the player closes, like a video picture; media with
 * neither shows the background. {@link #currentPicture()} and
 * {@link #framesShown()} concern video frames only.
 */
public class GSTVideoComponentAWT extends Canvas {
    private static final long serialVersionUID = 1L;

    private final transient Handler player;
    private final transient VideoSurface surface;

    /**
     * A component that shows the video of player: it listens to the player
     * from now on (its frames, sizes and states) until {@link #detach()}.
     * Add it to a container to show it. Any thread; the AWT methods of the
     * component as AWT says.
     *
     * @param player the player whose video it shows
     */
    public GSTVideoComponentAWT(Handler player) {
        this.player = player;
        setBackground(Color.BLACK);
        surface = new VideoSurface(player, this, this::getVideoSize);
    }

    /** Stops showing the player. */
    public void detach() {
        surface.detach();
    }

    /**
     * A copy of the current picture, at the video's size: the newest frame,
     * converted now unless the component already holds it. Any thread.
     *
     * @return a new {@code TYPE_INT_RGB} image of the video's width x height
     *         pixels, or null before the first frame (or once the player is closed
     *         and nothing was shown)
     */
    public BufferedImage currentPicture() {
        return surface.currentPicture();
    }

    /**
     * The number of distinct frames drawn so far: a repaint of the same
     * frame does not count. Any thread.
     *
     * @return frames drawn since the component was made, 0 before the first
     */
    public long framesShown() {
        return surface.framesShown();
    }

    /**
     * The size of the decoded picture, packed: {@code width << 16 | height}
     * in pixels (each at most 8192, so the value is never negative). Unpack
     * it with {@link GSTVideoComponentLumo#widthOf} and
     * {@link GSTVideoComponentLumo#heightOf}. Any thread.
     *
     * @return the packed size; 0 before the first frame's format is known,
     *     without media and after a close
     */
    public int getVideoSize() {
        return nativeGetVideoSize(player.handle());
    }

    /**
     * The video's original size, packed as {@link #getVideoSize()}: the
     * library does not scale the picture, so this is the same size. Any
     * thread.
     *
     * @return the packed size ({@code width << 16 | height}); 0 when
     *     {@link #getVideoSize()} is 0
     */
    public int getOriginalVideoSize() {
        return nativeGetOriginalVideoSize(player.handle());
    }

    /**
     * Accepted and ignored: the component scales the picture to its own
     * size, so the application places the picture by placing the component.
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

    @Override
    public Dimension getPreferredSize() {
        return surface.displaySize(new Dimension(320, 240));
    }

    /**
     * Repaints the component: the newest frame is drawn (converted when it
     * is drawn). Any thread; returns at once.
     */
    public void paintFrame() {
        surface.requestPaint();
    }

    /* The picture area is drawn over, never cleared. */
    @Override
    public void update(Graphics g) {
        paint(g);
    }

    @Override
    public void paint(Graphics g) {
        surface.draw(g, getWidth(), getHeight(), getBackground());
    }

    native int nativeSetVideoBounds(int handle, int x, int y, int width, int height);

    native int nativeGetOriginalVideoSize(int handle);

    native int nativeGetVideoSize(int handle);
}
