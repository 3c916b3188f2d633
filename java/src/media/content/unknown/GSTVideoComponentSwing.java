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
 */
public class GSTVideoComponentSwing extends JComponent {
    private static final long serialVersionUID = 1L;

    /* The size and bounds natives, which belong to the video component classes of the library. */
    private final transient GSTVideoComponentLumo natives;
    private final transient VideoSurface surface;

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

    /** Packed size (width << 16 | height) of the video, 0 when not known. */
    public int getVideoSize() {
        return natives.getVideoSize();
    }

    public int getOriginalVideoSize() {
        return natives.getOriginalVideoSize();
    }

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
