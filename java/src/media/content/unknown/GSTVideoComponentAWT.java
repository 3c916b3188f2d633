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
 */
public class GSTVideoComponentAWT extends Canvas {
    private static final long serialVersionUID = 1L;

    private final transient Handler player;
    private final transient VideoSurface surface;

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
