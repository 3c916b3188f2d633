package media.content.unknown;

import java.awt.Canvas;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;

/**
 * A heavyweight AWT component whose native window GStreamer's own video sink
 * draws into: no frame passes through Java, the sink scales the video to
 * the window and keeps its aspect (with black borders), and a resize or an
 * expose has it redraw the last frame.
 *
 * <p>The sink is picked by name: the constructor's argument, else the system
 * property {@value #SINK_PROPERTY}, else {@code "auto"}, which takes
 * {@code xvimagesink} where the X server has XVideo and {@code ximagesink}
 * otherwise. Any sink with GStreamer's video overlay interface can be named
 * ({@code glimagesink}, a device's own).
 *
 * <p>The component takes effect at the player's next {@link Handler#open}:
 * make it before opening. The player keeps its API: states, events and
 * {@link Handler#snapshot()} (the frame the sink shows last, at the size the
 * sink received it: for {@code ximagesink}, which asks for its window's
 * size, the picture scaled with its bars). No frame update events come (no
 * frame reaches Java). The window's
 * lifetime is the component's: when the component leaves the screen (removed,
 * re-parented, its window disposed) the sink lets go of the window before
 * the window is destroyed, and draws into the new one once it is back; the
 * player may also be closed while the window is shown.
 *
 * <p>Threads: the constructor, {@link #framesShown()} and {@link #detach()}
 * from any thread; the AWT methods as AWT says.
 */
public class GSTVideoComponentNative extends Canvas {
    private static final long serialVersionUID = 1L;

    /** The system property that names the video sink when the constructor does not. */
    public static final String SINK_PROPERTY = "tessel.video.sink";

    private final transient Handler player;
    private final transient String sinkName;

    /* The native window the sink draws into, 0 while the component has none; guarded by this. */
    private transient long window;

    /**
     * A component for player with the sink the system property
     * {@value #SINK_PROPERTY} names ({@code "auto"} when unset).
     *
     * @param player the player whose video it shows from its next open
     */
    public GSTVideoComponentNative(Handler player) {
        this(player, System.getProperty(SINK_PROPERTY, "auto"));
    }

    /**
     * A component for player with the named sink.
     *
     * @param player   the player whose video it shows from its next open
     * @param sinkName a GStreamer element factory name, or {@code "auto"}; a
     *                 sink that cannot be made leaves the player handing frames
     *                 to Java (a WARNING line, nothing shown here)
     */
    public GSTVideoComponentNative(Handler player, String sinkName) {
        this.player = player;
        this.sinkName = sinkName == null ? "auto" : sinkName;
        setBackground(Color.BLACK);
        player.windowOutput = this;
    }

    /** Called by the player right before it opens media under handle: the sink, and the window when there is one. */
    void beforeOpen(int handle) {
        nativeUseWindow(handle, sinkName);
        long now;
        synchronized (this) {
            now = window;
        }
        if (now != 0) {
            nativeSetWindow(handle, now);
        }
    }

    /**
     * Stops showing the player: the sink lets go of the window now, and the
     * player's next open hands frames to Java again. Any thread.
     */
    public void detach() {
        if (player.windowOutput == this) {
            player.windowOutput = null;
        }
        nativeSetWindow(player.handle(), 0);
    }

    /**
     * The frames the sink has drawn into this component's window. Any thread.
     *
     * @return frames rendered since the player's open, 0 when none or the
     *         player is closed
     */
    public long framesShown() {
        return Math.max(0, nativeFramesRendered(player.handle()));
    }

    @Override
    public void addNotify() {
        super.addNotify();
        long handle = nativeWindowHandle(this);
        synchronized (this) {
            window = handle;
        }
        if (handle != 0) {
            nativeSetWindow(player.handle(), handle);
        }
    }

    @Override
    public void removeNotify() {
        synchronized (this) {
            window = 0;
        }
        // Before the native window goes: once this returns, nothing draws into it.
        nativeSetWindow(player.handle(), 0);
        super.removeNotify();
    }

    @Override
    public Dimension getPreferredSize() {
        if (isPreferredSizeSet()) {
            return super.getPreferredSize();
        }
        return new Dimension(320, 240);
    }

    /* The sink draws the picture and its borders: nothing is cleared here. */
    @Override
    public void update(Graphics g) {
        paint(g);
    }

    @Override
    public void paint(Graphics g) {
        nativeExpose(player.handle());
    }

    static {
        // The JDK's AWT native interface, which gives the window's handle;
        // loaded here, only where a component is made, so that a headless
        // JVM without it still loads the library.
        try {
            System.loadLibrary("jawt");
        } catch (UnsatisfiedLinkError ignored) {
            // nativeWindowHandle then answers 0: nothing is drawn
        }
    }

    private static native int nativeUseWindow(int handle, String sinkName);

    private static native int nativeSetWindow(int handle, long window);

    private static native void nativeExpose(int handle);

    private static native long nativeFramesRendered(int handle);

    private static native long nativeWindowHandle(Canvas canvas);
}
