package media.content.unknown;

import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.image.BufferedImage;

import javax.swing.JComponent;

/**
 * A Swing component that shows a player's video, scaled to fit, up or down,
 * keeping its aspect, with bars of the background colour (black unless
 * set) around it. It paints like {@link GSTVideoComponentAWT} (the newest
 * frame converted once into the component's image when it draws, drawn
 * scaled) and has the same constructor and methods; it is opaque and
 * double-buffered by Swing.
 *
 * <p>Like {@link GSTVideoComponentAWT}, it shows the cover art of media
 * without video ({@link MediaInfo#coverArt()}), scaled to fit with the
 * bars around it, decoded once per media and scaled once per component
 * size, until new media opens, the open fails or the player closes.
 */
public class GSTVideoComponentSwing extends JComponent {
    private static final long serialVersionUID = 1L;

    /* The size and bounds natives, which belong to the video component classes of the library. */
    private final transient GSTVideoComponentLumo natives;
    private final transient VideoSurface surface;

    /**
     * A component that shows the video of player: it listens to the player
     * from now on (its frames, sizes and states) until {@link #detach()}.
     * Add it to a container to show it. Any thread; the AWT methods of the
     * component as AWT says.
     *
     * @param player the player whose video it shows
     */
    public GSTVideoComponentSwing(Handler player) {
        natives = new GSTVideoComponentLumo(player);
        setBackground(Color.BLACK);
        setOpaque(true);
        setDoubleBuffered(true);
        surface = new VideoSurface(player, this, this::getVideoSize);
    }

    /** Stops showing the player. */
    public void detach() {
        surface.detach();
        natives.detach();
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
        return natives.getVideoSize();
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
        return natives.getOriginalVideoSize();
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
        return natives.setVideoBounds(x, y, width, height);
    }

    @Override
    public Dimension getPreferredSize() {
        if (isPreferredSizeSet()) {
            return super.getPreferredSize();
        }
        return surface.displaySize(new Dimension(320, 240));
    }

    /**
     * Repaints the component: the newest frame is drawn (converted when it
     * is drawn). Any thread; returns at once.
     */
    public void paintFrame() {
        surface.requestPaint();
    }

    @Override
    protected void paintComponent(Graphics g) {
        surface.draw(g, getWidth(), getHeight(), getBackground());
    }
}
