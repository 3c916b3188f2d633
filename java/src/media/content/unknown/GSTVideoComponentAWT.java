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
 * <p>On every frame update it asks the library to paint
 * ({@code Handler.nativePaintFrame}) the whole frame at its full size; the
 * library's framebuffer agent copies the pixels, one row at a time, into the
 * component's image (one per picture size), and the component draws that
 * image scaled. The eight paint values mean:
 * <ul>
 * <li>p1: the id of the component that receives the paint;</li>
 * <li>p2: the source origin in the video, x in the upper 16 bits, y in the lower 16;</li>
 * <li>p3, p4: source width and height in video pixels;</li>
 * <li>p5, p6: destination x and y;</li>
 * <li>p7, p8: destination width and height.</li>
 * </ul>
 * While the video is streaming the library skips a paint whose destination
 * is smaller than its source; the component's paints are always as large as
 * their source, and it scales the picture itself when it draws.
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

    /** A copy of the last picture painted (at the video's size), or null. */
    public BufferedImage currentPicture() {
        return surface.currentPicture();
    }

    /** The number of distinct frames drawn so far. */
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

    /** Asks the library to paint the current frame into this component. */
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
