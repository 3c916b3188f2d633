package tessel.demo;

import java.awt.BorderLayout;
import java.awt.Component;
import java.awt.Frame;
import java.awt.GraphicsEnvironment;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.LongSupplier;
import java.util.function.Supplier;

import javax.imageio.ImageIO;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingUtilities;

import media.content.unknown.GSTGainControl;
import media.content.unknown.GSTVideoComponentAWT;
import media.content.unknown.GSTVideoComponentSwing;
import media.content.unknown.Handler;
import media.content.unknown.MediaInfo;
import media.content.unknown.SeekMode;

/**
 * Plays a URI or a file, or without one a sample clip it makes (colour bars
 * and a tone, a few seconds). Prints the player's events and a progress
 * line, writes a PNG snapshot of a frame, and with a display shows the video
 * in a window, scaled to the window (space: pause/play, left/right: seek
 * 1 s, up/down: volume, q: quit). The window is a Swing frame with the
 * Swing video component and a status line; --awt shows the AWT component
 * in an AWT frame instead. Ends at the end of the media; with --loop it
 * plays the media again and again (q or Ctrl-C ends it).
 *
 * <pre>java -jar LIB/tessel-demo.jar [URI-or-file] [--snapshot FILE] [--no-window] [--awt] [--loop]</pre>
 *
 * (the jar names tessel.jar beside it on its class path, and the player
 * loads the library from beside the jars). It prints the player's state
 * changes, its media information and, when the media cannot be played, the
 * error, and then exits with status 1.
 */
public final class DemoPlayer {
    private static final long STALL_NANOS = TimeUnit.SECONDS.toNanos(15);

    private final Handler player;
    private final CountDownLatch finished = new CountDownLatch(1);
    private final AtomicBoolean snapshotWritten = new AtomicBoolean();
    private final AtomicBoolean paused = new AtomicBoolean();
    private final AtomicLong lastProgress = new AtomicLong(System.nanoTime());
    private final File snapshot;
    private volatile int exitCode;
    /* The shown video's picture and frame count, when there is a window. */
    private Supplier<BufferedImage> picture;
    private LongSupplier framesShown;
    private Frame window;
    private JLabel status;

    private DemoPlayer(File snapshot) {
        this.player = Handler.create();
        this.snapshot = snapshot;
    }

    public static void main(String[] args) throws Exception {
        String media = null;
        File snapshot = new File("tessel-snapshot.png");
        boolean windowWanted = true;
        boolean awt = false;
        boolean loop = false;
        for (int i = 0; i < args.length; i++) {
            switch (args[i]) {
                case "--snapshot":
                    snapshot = new File(args[++i]);
                    break;
                case "--no-window":
                    windowWanted = false;
                    break;
                case "--awt":
                    awt = true;
                    break;
                case "--loop":
                    loop = true;
                    break;
                default:
                    media = args[i];
            }
        }
        if (media == null) {
            media = SampleClip.make(4).getAbsolutePath();
            System.out.println("[demo] no media given: playing the sample clip " + media);
        }
        boolean window = windowWanted && !GraphicsEnvironment.isHeadless();
        DemoPlayer demo = new DemoPlayer(snapshot);
        if (loop) {
            demo.player.setLooping(true);
            System.out.println("[demo] looping: the media plays again from its start at its end");
        }
        System.exit(demo.play(media, window, awt));
    }

    private int play(String media, boolean withWindow, boolean awt) throws Exception {
        player.addListener(new Handler.Listener() {
            @Override
            public void sizeChanged(Handler p, int width, int height) {
                event("size " + width + "x" + height);
            }

            @Override
            public void frameUpdated(Handler p) {
                lastProgress.set(System.nanoTime());
                if (picture == null && !snapshotWritten.get()) {
                    writeSnapshot(p.snapshot());
                }
            }

            @Override
            public void bufferProgress(Handler p, long amount) {
                event("buffering " + amount);
            }

            @Override
            public void endOfMedia(Handler p) {
                event("end of media");
                finished.countDown();
            }

            @Override
            public void stateChanged(Handler p, Handler.State state) {
                event("state " + state);
            }

            @Override
            public void error(Handler p, String message, String detail) {
                System.out.println("\n[error] " + message + (detail != null ? "\n[error] (" + detail + ")" : ""));
                exitCode = 1;
                finished.countDown();
            }

            @Override
            public void mediaInfoChanged(Handler p, MediaInfo info) {
                event("media " + describe(info));
            }
        });
        if (withWindow) {
            SwingUtilities.invokeAndWait(() -> openWindow(awt));
        }
        if (!player.open(media)) {
            finished.await(5, TimeUnit.SECONDS); // the error event says why
            return fail("cannot open " + media);
        }
        if (!player.start()) {
            finished.await(5, TimeUnit.SECONDS); // an error event says why, if the media failed
            return fail(player.getState() == Handler.State.FAILED ? "playback failed" : "cannot start playback");
        }
        while (!finished.await(250, TimeUnit.MILLISECONDS)) {
            long position = player.getMediaTime();
            long duration = player.getDuration();
            String line = String.format("%6.2f s / %6.2f s%s", seconds(position), seconds(duration),
                                        framesShown != null ? ", " + framesShown.getAsLong() + " frames shown" : "");
            System.out.printf("\r[progress] %s%s", line, paused.get() ? " (paused)" : "         ");
            System.out.flush();
            if (status != null) {
                SwingUtilities.invokeLater(() -> status.setText((paused.get() ? "paused  " : "playing  ") + line));
            }
            if (picture != null && !snapshotWritten.get()) {
                writeSnapshot(picture.get());
            }
            if (player.getMediaInfo() != null && player.getMediaInfo().videoTracks() == 0) {
                lastProgress.set(System.nanoTime()); // audio only: no frames to wait for
            }
            if (!paused.get() && System.nanoTime() - lastProgress.get() > STALL_NANOS) {
                System.out.println();
                return fail("playback stalled: no frame for " + TimeUnit.NANOSECONDS.toSeconds(STALL_NANOS) + " s");
            }
        }
        System.out.println();
        player.close();
        if (window != null) {
            window.dispose();
        }
        System.out.println(exitCode == 0 ? "[demo] done" : "[demo] failed");
        return exitCode;
    }

    /* Event dispatch thread. */
    private void openWindow(boolean awt) {
        Component video;
        if (awt) {
            GSTVideoComponentAWT component = new GSTVideoComponentAWT(player);
            picture = component::currentPicture;
            framesShown = component::framesShown;
            video = component;
            window = new Frame("tessel demo player");
            window.add(video, BorderLayout.CENTER);
        } else {
            GSTVideoComponentSwing component = new GSTVideoComponentSwing(player);
            picture = component::currentPicture;
            framesShown = component::framesShown;
            video = component;
            JFrame frame = new JFrame("tessel demo player");
            status = new JLabel(" ");
            frame.getContentPane().add(video, BorderLayout.CENTER);
            frame.getContentPane().add(status, BorderLayout.SOUTH);
            window = frame;
        }
        GSTGainControl gain = new GSTGainControl(player);
        window.setSize(640, 480);
        window.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                finished.countDown();
            }
        });
        KeyAdapter keys = new KeyAdapter() {
            @Override
            public void keyPressed(KeyEvent e) {
                switch (e.getKeyCode()) {
                    case KeyEvent.VK_SPACE:
                        if (paused.get() ? player.start() : player.stop()) {
                            paused.set(!paused.get());
                            lastProgress.set(System.nanoTime());
                        }
                        break;
                    case KeyEvent.VK_LEFT:
                        player.seek(Math.max(0, player.getMediaTime() - 1_000_000_000L), SeekMode.ACCURATE);
                        break;
                    case KeyEvent.VK_RIGHT:
                        player.seek(player.getMediaTime() + 1_000_000_000L, SeekMode.ACCURATE);
                        break;
                    case KeyEvent.VK_UP:
                        event("volume " + gain.setLevel(gain.getLevel() + 0.1f));
                        break;
                    case KeyEvent.VK_DOWN:
                        event("volume " + gain.setLevel(Math.max(0f, gain.getLevel() - 0.1f)));
                        break;
                    case KeyEvent.VK_Q:
                    case KeyEvent.VK_ESCAPE:
                        finished.countDown();
                        break;
                    default:
                        break;
                }
            }
        };
        window.addKeyListener(keys);
        video.addKeyListener(keys);
        window.setVisible(true);
        System.out.println("[window] keys: space pause/play, left/right seek 1 s, up/down volume, q quit");
    }

    private void writeSnapshot(BufferedImage image) {
        if (image == null || !snapshotWritten.compareAndSet(false, true)) {
            return;
        }
        try {
            ImageIO.write(image, "png", snapshot);
            event("snapshot " + snapshot.getPath() + " (" + image.getWidth() + "x" + image.getHeight() + ")");
        } catch (IOException e) {
            System.out.println("\n[error] cannot write " + snapshot + ": " + e.getMessage());
        }
    }

    private static String describe(MediaInfo info) {
        StringBuilder b = new StringBuilder();
        if (info.title() != null) {
            b.append('"').append(info.title()).append('"');
            if (info.artist() != null) {
                b.append(" by ").append(info.artist());
            }
            b.append(", ");
        }
        if (info.containerFormat() != null) {
            b.append(info.containerFormat()).append(", ");
        }
        if (info.videoTracks() > 0) {
            b.append(info.width()).append('x').append(info.height());
            if (info.parNumerator() != info.parDenominator()) {
                b.append(" (pixels ").append(info.parNumerator()).append(':').append(info.parDenominator()).append(')');
            }
            b.append(String.format(" %.2f fps", info.frameRate()));
            if (info.videoCodec() != null) {
                b.append(' ').append(info.videoCodec());
            }
            b.append(", ");
        }
        if (info.audioCodec() != null) {
            b.append("audio ").append(info.audioCodec()).append(", ");
        }
        b.append(info.durationNanos() < 0 ? "duration unknown" : String.format("%.2f s", info.durationNanos() / 1e9));
        b.append(info.seekable() ? ", seekable" : "");
        b.append(", tracks: ").append(info.videoTracks()).append(" video, ").append(info.audioTracks())
            .append(" audio, ").append(info.subtitleTracks()).append(" subtitles");
        return b.toString();
    }

    private static void event(String text) {
        System.out.println("\n[event] " + text);
    }

    private int fail(String text) {
        System.out.println("[error] " + text);
        exitCode = 1;
        player.close();
        if (window != null) {
            window.dispose();
        }
        return 1;
    }

    private static double seconds(long nanos) {
        return nanos < 0 ? 0 : nanos / 1e9;
    }
}
