package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Component;
import java.awt.Dimension;
import java.awt.Frame;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Window;
import java.awt.image.BufferedImage;
import java.io.File;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.LongSupplier;

import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JSlider;
import javax.swing.SwingUtilities;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The video components on a real display (Xvfb): a lossless clip (colour
 * bars) shown in a component smaller and larger than the video. Screenshots
 * must show the whole picture scaled, aspect kept, every known colour in
 * its place and the bars around it in the background colour, at every
 * moment of playback; framesShown counts the frames drawn; painting a frame
 * allocates next to nothing. Audio with an attached picture shows the
 * picture, scaled the same way.
 */
class VideoComponentTest {
    private static final int W = 320, H = 240, FRAMES = 75, FPS = 25;
    private static final Dimension SMALLER = new Dimension(200, 100);
    private static final Dimension LARGER = new Dimension(700, 600);

    private static int[] expected;
    private static File clip;
    private static Robot robot;

    /** A component kind: how it is made and put into a window. */
    enum Kind {
        AWT {
            @Override
            Shown show(Handler player, Dimension size) throws Exception {
                GSTVideoComponentAWT video = new GSTVideoComponentAWT(player);
                Frame frame = new Frame("awt video");
                frame.setLayout(null);
                frame.setBackground(Color.DARK_GRAY);
                onEdt(() -> {
                    frame.setSize(size.width + 100, size.height + 100);
                    frame.add(video);
                    video.setBounds(40, 50, size.width, size.height);
                    frame.setVisible(true);
                });
                return new Shown(frame, video, video::framesShown, video::detach, s -> {
                    frame.setSize(s.width + 100, s.height + 100);
                    video.setSize(s.width, s.height);
                });
            }
        },
        SWING {
            @Override
            Shown show(Handler player, Dimension size) throws Exception {
                GSTVideoComponentSwing video = new GSTVideoComponentSwing(player);
                JFrame frame = new JFrame("swing video");
                onEdt(() -> {
                    video.setPreferredSize(size);
                    frame.getContentPane().setLayout(new BorderLayout());
                    frame.getContentPane().add(new JLabel("a label above the video"), BorderLayout.NORTH);
                    frame.getContentPane().add(video, BorderLayout.CENTER);
                    frame.getContentPane().add(new JButton("a button"), BorderLayout.EAST);
                    frame.getContentPane().add(new JSlider(), BorderLayout.SOUTH);
                    frame.pack();
                    frame.setVisible(true);
                });
                return new Shown(frame, video, video::framesShown, video::detach, s -> {
                    video.setPreferredSize(s);
                    frame.pack();
                });
            }
        };

        abstract Shown show(Handler player, Dimension size) throws Exception;
    }

    /** A component on screen and what the test does with it. */
    static final class Shown {
        final Window window;
        final Component video;
        final LongSupplier framesShown;
        final Runnable detach;
        final java.util.function.Consumer<Dimension> resize;

        Shown(Window window, Component video, LongSupplier framesShown, Runnable detach,
              java.util.function.Consumer<Dimension> resize) {
            this.window = window;
            this.video = video;
            this.framesShown = framesShown;
            this.detach = detach;
            this.resize = resize;
        }

        void close() throws Exception {
            detach.run();
            onEdt(window::dispose);
        }
    }

    @BeforeAll
    static void setUp() throws Exception {
        expected = ReferenceConverter.i420ToIntSrgb(Media.rawFrame(W, H), W, H);
        clip = Media.lossless(W, H, FRAMES, FPS);
        robot = new Robot();
    }

    @AfterAll
    static void tearDown() {
        robot = null;
    }

    /**
     * Played in one size (checked at every screenshot during playback), then
     * resized to the other after the end (checked again: the component
     * repaints on a resize without a new frame). The AWT component goes
     * from smaller to larger, the Swing one from larger to smaller.
     */
    @ParameterizedTest
    @EnumSource(Kind.class)
    void showsTheWholePictureScaledWhilePlayingAndAfterAResize(Kind kind) throws Exception {
        Dimension first = kind == Kind.AWT ? SMALLER : LARGER;
        Dimension second = kind == Kind.AWT ? LARGER : SMALLER;
        Players p = Players.create();
        Shown shown = kind.show(p.player, first);
        try {
            assertTrue(p.player.open(clip.getAbsolutePath()));
            p.await(p.framed, "first frame");
            PlaybackTest.waitFor(() -> shown.framesShown.getAsLong() >= 1, "the prerolled frame drawn");
            settleAndCheck(shown, first);

            assertTrue(p.player.start());
            int screenshots = 0;
            while (p.ended.getCount() > 0) {
                assertPicture(shown, first, "screenshot " + screenshots + " during playback");
                screenshots++;
                Thread.sleep(10);
            }
            assertTrue(screenshots >= 5, "only " + screenshots + " screenshots during playback");

            // Every frame of the clip, and the preroll's, reached the
            // component; on a busy machine many may have been merged.
            PlaybackTest.waitFor(() -> shown.framesShown.getAsLong() >= FRAMES / 3, "frames drawn");
            long drawn = settledCount(shown.framesShown);
            System.out.println(kind + ": " + drawn + " frames drawn of " + FRAMES + ", " + screenshots
                + " screenshots during playback");
            assertTrue(drawn <= FRAMES + 1, drawn + " frames drawn of " + FRAMES);
            onEdt(shown.video::repaint);
            Thread.sleep(300);
            assertEquals(drawn, shown.framesShown.getAsLong(), "a repaint of the same frame is not a frame shown");

            onEdt(() -> shown.resize.accept(second));
            settleAndCheck(shown, second);
            assertEquals(drawn, shown.framesShown.getAsLong(), "a resize shows no new frame");
        } finally {
            shown.close();
            p.player.close();
        }
    }

    /**
     * Showing a frame allocates next to nothing on the components' event
     * thread and on the painting thread (where the frame is converted into
     * the component's image): the bytes they allocate per frame shown stay
     * far below one frame's, over a clip of 640 x 480 frames.
     */
    @ParameterizedTest
    @EnumSource(Kind.class)
    void paintingAFrameAllocatesNothing(Kind kind) throws Exception {
        com.sun.management.ThreadMXBean threads = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        Players p = Players.create();
        Shown shown = kind.show(p.player, new Dimension(320, 240));
        AtomicReference<Thread> painter = new AtomicReference<>();
        long[] first = new long[2];
        long[] last = new long[2];
        long[] edt = new long[1];
        onEdt(() -> edt[0] = Thread.currentThread().getId());
        p.player.addListener(new Handler.Listener() {
            @Override
            public void frameUpdated(Handler player) {
                // The component paints on its own event thread; its
                // allocations are read from here.
                if (painter.get() == null) {
                    painter.set(Thread.getAllStackTraces().keySet().stream()
                        .filter(t -> t.getName().equals("tessel-video-" + player.handle())).findFirst().orElse(null));
                }
                if (painter.get() == null) {
                    return;
                }
                long bytes = threads.getThreadAllocatedBytes(painter.get().getId())
                    + threads.getThreadAllocatedBytes(edt[0]);
                long frames = shown.framesShown.getAsLong();
                if (first[1] == 0 && frames >= 10) {
                    first[0] = bytes;
                    first[1] = frames;
                }
                last[0] = bytes;
                last[1] = frames;
            }
        });
        try {
            assertTrue(p.player.open(Media.lossless(640, 480, 100, FPS).getAbsolutePath()));
            p.await(p.framed, "first frame");
            assertTrue(p.player.start());
            p.await(p.ended, "end of media");
            Thread.sleep(200);
            long frames = last[1] - first[1];
            assertTrue(frames >= 20, "only " + frames + " frames painted");
            long perFrame = (last[0] - first[0]) / frames;
            System.out.println(kind + ": " + perFrame + " bytes allocated per painted frame");
            long frameBytes = 640L * 480 * 4;
            assertTrue(perFrame < frameBytes / 100, perFrame + " bytes allocated per painted frame on "
                + painter.get().getName() + " and the painting thread (a frame is " + frameBytes + ")");
        } finally {
            shown.close();
            p.player.close();
        }
    }

    /**
     * Non-square pixels: a 720 x 480 clip at 32:27 is shown 853 wide for
     * 480 high. In a component wider than that aspect, the screenshot's
     * picture (everything not black: the bars have no black along their
     * edges) keeps 853:480, within a few pixels, with bars left and right.
     */
    @ParameterizedTest
    @EnumSource(Kind.class)
    void scalesByThePixelAspectRatio(Kind kind) throws Exception {
        Dimension size = new Dimension(960, 400);
        Players p = Players.create();
        Shown shown = kind.show(p.player, size);
        try {
            assertTrue(p.player.open(Media.nonSquare(720, 480, 32, 27).getAbsolutePath()));
            p.await(p.framed, "first frame");
            int expectedWidth = (int) Math.round(400 * 853.0 / 480);
            long deadline = System.nanoTime() + 20_000_000_000L;
            Rectangle drawn;
            while (true) {
                robot.waitForIdle();
                drawn = nonBlackBounds(shown);
                boolean right = drawn != null && drawn.height >= 397 && Math.abs(drawn.width - expectedWidth) <= 3;
                if (right || System.nanoTime() > deadline) {
                    break;
                }
                Thread.sleep(50);
            }
            assertTrue(drawn != null, "no picture drawn");
            assertEquals(400, drawn.height, 3, "picture height in " + drawn);
            assertEquals(expectedWidth, drawn.width, 3, "picture width in " + drawn + " (square pixels: 600)");
            assertEquals((960 - expectedWidth) / 2.0, drawn.x, 3, "picture centred: " + drawn);
            if (kind == Kind.AWT) {
                assertEquals(new Dimension(853, 480), shown.video.getPreferredSize(), "preferred size");
            }
        } finally {
            shown.close();
            p.player.close();
        }
    }

    /**
     * No torn frame: a clip whose frames are black and white in turn, shown
     * at its size. No screenshot during playback and no copy of the
     * component's picture mixes the two.
     */
    @ParameterizedTest
    @EnumSource(Kind.class)
    void noPictureMixesTwoFrames(Kind kind) throws Exception {
        int w = 640, h = 480, frames = 100;
        Players p = Players.create();
        Shown shown = kind.show(p.player, new Dimension(w, h));
        try {
            assertTrue(p.player.open(Media.blinking(w, h, frames, FPS).getAbsolutePath()));
            p.await(p.framed, "first frame");
            AtomicReference<Rectangle> onScreen = new AtomicReference<>();
            onEdt(() -> {
                Point at = shown.video.getLocationOnScreen();
                onScreen.set(new Rectangle(at.x, at.y, shown.video.getWidth(), shown.video.getHeight()));
            });
            assertTrue(p.player.start());
            int[] seen = new int[2];
            int shots = 0;
            while (p.ended.getCount() > 0) {
                seen[uniformColour(robot.createScreenCapture(onScreen.get()), "screenshot " + shots)]++;
                BufferedImage copy = ((kind == Kind.AWT) ? ((GSTVideoComponentAWT) shown.video).currentPicture()
                    : ((GSTVideoComponentSwing) shown.video).currentPicture());
                seen[uniformColour(copy, "picture copy " + shots)]++;
                shots++;
            }
            assertTrue(seen[0] > 0 && seen[1] > 0, "both colours seen: " + seen[0] + " black, " + seen[1] + " white");
            long drawn = settledCount(shown.framesShown);
            assertTrue(drawn > 0 && drawn <= frames, drawn + " frames shown of " + frames);
        } finally {
            shown.close();
            p.player.close();
        }
    }

    /**
     * Every frame decoded is shown, once: a short clip at a rate the
     * component keeps up with even on a loaded machine (a frame every
     * 200 ms: the painting thread may be held up by the others for most of
     * that; the prerolled frame is the first one, not another).
     */
    @ParameterizedTest
    @EnumSource(Kind.class)
    void everyFrameDecodedIsShownOnce(Kind kind) throws Exception {
        int frames = 30;
        Players p = Players.create();
        Shown shown = kind.show(p.player, new Dimension(W, H));
        try {
            assertTrue(p.player.open(Media.blinking(W, H, frames, 5).getAbsolutePath()));
            p.await(p.framed, "first frame");
            assertTrue(p.player.start());
            p.await(p.ended, "end of media");
            assertEquals(frames, settledCount(shown.framesShown), "frames shown of " + frames);
        } finally {
            shown.close();
            p.player.close();
        }
    }

    /**
     * Audio with an attached picture (a 24 x 10 cover of one colour) shows
     * the picture scaled to fit, aspect kept, black bars above and below;
     * it is drawn again unchanged on a repaint and goes when the next media
     * (audio without art) opens.
     */
    @ParameterizedTest
    @EnumSource(Kind.class)
    void showsTheCoverArtOfAudioScaledWithBars(Kind kind) throws Exception {
        int colour = 0xd02040;
        Dimension size = new Dimension(400, 300);
        Rectangle art = VideoSurface.fit(24, 10, 1.0, size.width, size.height);
        Players p = Players.create();
        Shown shown = kind.show(p.player, size);
        try {
            assertTrue(p.player.open(Media.coverArtMp3(24, 10, colour).getAbsolutePath()));
            untilTrue(() -> assertCoverArt(shown, size, art, colour));
            onEdt(shown.video::repaint);
            robot.waitForIdle();
            assertCoverArt(shown, size, art, colour);
            assertEquals(0, shown.framesShown.getAsLong(), "cover art is not a video frame");

            assertTrue(p.player.open(Media.audioOnly(1).getAbsolutePath()));
            untilTrue(() -> assertNull(nonBlackBounds(shown), "the old media's art is gone"));
        } finally {
            shown.close();
            p.player.close();
        }
    }

    /* One screenshot: the art's colour fills art (checked at its centre and
     * on a grid inside), the rest of the component is black. */
    private static void assertCoverArt(Shown shown, Dimension size, Rectangle art, int colour) throws Exception {
        assertTrue(art.y > 4 && art.x == 0, "the test wants bars above and below: " + art);
        AtomicReference<Rectangle> onScreen = new AtomicReference<>();
        onEdt(() -> {
            Point at = shown.video.getLocationOnScreen();
            onScreen.set(new Rectangle(at.x, at.y, shown.video.getWidth(), shown.video.getHeight()));
        });
        assertEquals(size, onScreen.get().getSize(), "component size");
        BufferedImage shot = robot.createScreenCapture(onScreen.get());
        List<String> wrong = new ArrayList<>();
        int centre = shot.getRGB(size.width / 2, size.height / 2);
        if (!close(centre, colour)) {
            wrong.add(String.format("centre shows %06x", centre & 0xFFFFFF));
        }
        for (int i = 0; i < 10; i++) {
            int x = art.x + 2 + i * (art.width - 4) / 9;
            for (int j = 0; j < 5; j++) {
                int y = art.y + 2 + j * (art.height - 4) / 4;
                if (!close(shot.getRGB(x, y), colour)) {
                    wrong.add(String.format("art (%d,%d) shows %06x", x, y, shot.getRGB(x, y) & 0xFFFFFF));
                }
            }
            checkBackground(shot, x, art.y - 2, 0xFF000000, wrong);
            checkBackground(shot, x, art.y / 2, 0xFF000000, wrong);
            checkBackground(shot, x, art.y + art.height + 1, 0xFF000000, wrong);
            checkBackground(shot, x, (art.y + art.height + size.height) / 2, 0xFF000000, wrong);
        }
        assertTrue(wrong.isEmpty(), wrong.size() + " wrong points with the art at " + art + ", e.g. "
            + wrong.subList(0, Math.min(4, wrong.size())));
    }

    /* Runs check until it passes, or fails with its last failure after 20 s. */
    private static void untilTrue(EdtAction check) throws Exception {
        long deadline = System.nanoTime() + 20_000_000_000L;
        while (true) {
            robot.waitForIdle();
            try {
                check.run();
                return;
            } catch (AssertionError notYet) {
                if (System.nanoTime() > deadline) {
                    throw notYet;
                }
                Thread.sleep(50);
            }
        }
    }

    /* 0 when every pixel of the image is black, 1 when every one is white; fails otherwise. */
    private static int uniformColour(BufferedImage image, String what) {
        int first = image.getRGB(0, 0);
        int colour = close(first, 0xFF000000) ? 0 : close(first, 0xFFFFFFFF) ? 1 : -1;
        assertTrue(colour >= 0, what + ": neither black nor white at (0,0): " + Integer.toHexString(first));
        for (int y = 0; y < image.getHeight(); y++) {
            for (int x = 0; x < image.getWidth(); x++) {
                if (!close(image.getRGB(x, y), first)) {
                    throw new AssertionError(what + " mixes two frames: (" + x + "," + y + ") is "
                        + Integer.toHexString(image.getRGB(x, y)) + ", (0,0) is " + Integer.toHexString(first));
                }
            }
        }
        return colour;
    }

    /* The bounds of the pixels of the component on screen that are not black, or null. */
    private static Rectangle nonBlackBounds(Shown shown) throws Exception {
        AtomicReference<Rectangle> onScreen = new AtomicReference<>();
        onEdt(() -> {
            Point at = shown.video.getLocationOnScreen();
            onScreen.set(new Rectangle(at.x, at.y, shown.video.getWidth(), shown.video.getHeight()));
        });
        BufferedImage shot = robot.createScreenCapture(onScreen.get());
        Rectangle bounds = null;
        for (int y = 0; y < shot.getHeight(); y++) {
            for (int x = 0; x < shot.getWidth(); x++) {
                if (!close(shot.getRGB(x, y), 0xFF000000)) {
                    Rectangle pixel = new Rectangle(x, y, 1, 1);
                    bounds = bounds == null ? pixel : bounds.union(pixel);
                }
            }
        }
        return bounds;
    }

    /* The count once it has not changed for a second (the last frames drawn),
     * read each time after the event dispatch thread has worked off what
     * was queued, so that a paint held up by a loaded machine still counts. */
    private static long settledCount(LongSupplier count) throws InterruptedException {
        long deadline = System.nanoTime() + 20_000_000_000L;
        robot.waitForIdle();
        long last = count.getAsLong();
        while (System.nanoTime() < deadline) {
            Thread.sleep(1000);
            robot.waitForIdle();
            long now = count.getAsLong();
            if (now == last) {
                return now;
            }
            last = now;
        }
        throw new AssertionError("the count keeps changing: " + last);
    }

    /* Waits until the window shows the picture, then checks it once more. */
    private static void settleAndCheck(Shown shown, Dimension size) throws Exception {
        untilTrue(() -> assertPicture(shown, size, "settled"));
    }

    /**
     * One screenshot of the component: the picture fills the largest
     * centred rectangle of the video's aspect; inside it, sample points of
     * uniform colour show the frame's colour; outside it, the background.
     */
    private static void assertPicture(Shown shown, Dimension size, String when) throws Exception {
        AtomicReference<Rectangle> onScreen = new AtomicReference<>();
        onEdt(() -> {
            Point at = shown.video.getLocationOnScreen();
            onScreen.set(new Rectangle(at.x, at.y, shown.video.getWidth(), shown.video.getHeight()));
        });
        Rectangle area = onScreen.get();
        assertEquals(size, area.getSize(), "component size");
        BufferedImage shot = robot.createScreenCapture(area);
        Rectangle picture = VideoSurface.fit(W, H, 1.0, area.width, area.height);
        List<String> wrong = new ArrayList<>();
        int checked = 0;
        for (int gy = 0; gy < 16; gy++) {
            for (int gx = 0; gx < 16; gx++) {
                int sx = (2 * gx + 1) * W / 32, sy = (2 * gy + 1) * H / 32;
                if (!uniformAround(sx, sy)) {
                    continue;
                }
                int x = picture.x + (int) ((sx + 0.5) * picture.width / W);
                int y = picture.y + (int) ((sy + 0.5) * picture.height / H);
                checked++;
                if (!close(shot.getRGB(x, y), expected[sy * W + sx])) {
                    wrong.add(String.format("(%d,%d) shows %06x, frame (%d,%d) is %06x", x, y,
                        shot.getRGB(x, y) & 0xFFFFFF, sx, sy, expected[sy * W + sx] & 0xFFFFFF));
                }
            }
        }
        assertTrue(checked >= 100, "too few uniform sample points: " + checked);
        // The bars: a line of points just outside the picture on each side
        // where there is a bar.
        int black = 0xFF000000;
        for (int i = 0; i < 10; i++) {
            int x = picture.x + i * picture.width / 10, y = picture.y + i * picture.height / 10;
            if (picture.y >= 2) {
                checkBackground(shot, x, picture.y - 2, black, wrong);
                checkBackground(shot, x, picture.y + picture.height + 1, black, wrong);
            }
            if (picture.x >= 2) {
                checkBackground(shot, picture.x - 2, y, black, wrong);
                checkBackground(shot, picture.x + picture.width + 1, y, black, wrong);
            }
        }
        assertTrue(wrong.isEmpty(), when + ": " + wrong.size() + " wrong points in " + picture + " of "
            + area.getSize() + ", e.g. " + wrong.subList(0, Math.min(4, wrong.size())));
    }

    private static void checkBackground(BufferedImage shot, int x, int y, int colour, List<String> wrong) {
        if (!close(shot.getRGB(x, y), colour)) {
            wrong.add(String.format("bar (%d,%d) shows %06x", x, y, shot.getRGB(x, y) & 0xFFFFFF));
        }
    }

    /* The frame has one colour within 6 pixels of (x, y). */
    private static boolean uniformAround(int x, int y) {
        int c = expected[y * W + x];
        for (int dy = -6; dy <= 6; dy++) {
            for (int dx = -6; dx <= 6; dx++) {
                int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= W || yy >= H || expected[yy * W + xx] != c) {
                    return false;
                }
            }
        }
        return true;
    }

    private static boolean close(int a, int b) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (Math.abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 6) {
                return false;
            }
        }
        return true;
    }

    interface EdtAction {
        void run() throws Exception;
    }

    static void onEdt(EdtAction action) throws Exception {
        AtomicReference<Exception> failed = new AtomicReference<>();
        SwingUtilities.invokeAndWait(() -> {
            try {
                action.run();
            } catch (Exception e) {
                failed.set(e);
            }
        });
        if (failed.get() != null) {
            throw failed.get();
        }
    }
}
