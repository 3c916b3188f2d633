package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.nio.ByteBuffer;
import java.util.Arrays;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

/**
 * Frames of a lossless clip (uncompressed I420 colour bars) through every
 * frame path, compared byte for byte with an independent conversion of the
 * raw frame.
 */
class FramesTest {
    private static final int W = 320, H = 240;
    private static int[] expectedWords;
    private static byte[] expectedBytes;
    private static Players prerolled;

    @BeforeAll
    static void prerollClip() throws Exception {
        expectedWords = ReferenceConverter.i420ToIntSrgb(Media.rawFrame(W, H), W, H);
        expectedBytes = ReferenceConverter.littleEndianBytes(expectedWords);
        prerolled = Players.prerolled(Media.lossless(W, H, 10, 25));
    }

    @AfterAll
    static void close() {
        prerolled.player.close();
    }

    /**
     * The pixel aspect ratio comes with the size: square for the bars, 32:27
     * for a 720 x 480 clip that says so (Matroska keeps a whole display
     * width, 853, so it reads back as 853:720); nothing for a closed player.
     */
    @Test
    void pixelAspectRatioComesFromTheStream() throws Exception {
        assertEquals(1L << 32 | 1, Handler.nativeGetPixelAspectRatio(prerolled.player.handle()));
        Players wide = Players.prerolled(Media.nonSquare(720, 480, 32, 27));
        int handle = wide.player.handle();
        long packed = Handler.nativeGetPixelAspectRatio(handle);
        double ratio = (double) (packed >>> 32) / (packed & 0xffffffffL);
        assertEquals(32.0 / 27.0, ratio, 1.0 / 720, "pixel aspect ratio " + (packed >>> 32) + ":" + (packed & 0xffffffffL));
        wide.player.close();
        assertEquals(0L, Handler.nativeGetPixelAspectRatio(handle));
    }

    /** The direct view covers width * height * 3 bytes of the INT_SRGB store. */
    @Test
    void directBufferIsAViewOfTheConvertedFrame() {
        ByteBuffer view = Handler.nativeGetFrame(prerolled.player.handle());
        assertNotNull(view);
        assertTrue(view.isDirect());
        assertEquals(W * H * 3, view.capacity());
        byte[] got = new byte[view.capacity()];
        view.get(got);
        assertArrayEquals(Arrays.copyOf(expectedBytes, W * H * 3), got);

        byte[] copied = new byte[W * H * 4];
        assertEquals(W * H * 3, prerolled.player.readFrame(copied));
        assertArrayEquals(Arrays.copyOf(expectedBytes, W * H * 3), Arrays.copyOf(copied, W * H * 3));
    }

    @Test
    void byteArrayIsACopyOfTheSameBytes() {
        byte[] got = Handler.nativeGetFrame_RGB(prerolled.player.handle());
        assertNotNull(got);
        assertArrayEquals(Arrays.copyOf(expectedBytes, W * H * 3), got);
        assertNull(Handler.nativeGetFrame_sRGB(prerolled.player.handle()));
    }

    /** The paint path (upload into the framebuffer, agent, Java) covers every pixel. */
    @Test
    void paintedPictureHoldsEveryPixel() {
        GSTVideoComponentLumo lumo = new GSTVideoComponentLumo(prerolled.player);
        try {
            BufferedImage grabbed = lumo.grabFrame();
            assertNotNull(grabbed, "uploaded at preroll");
            assertPixels(grabbed);
        } finally {
            lumo.detach();
        }
    }

    /** While streaming, a paint whose target is smaller than its source is skipped. */
    /**
     * Once a component converts the decoded frames itself, the engine no
     * longer converts every frame into its store; the frame natives still
     * give the current frame. A clip of black and white frames in turn is
     * played to the end with a component attached: the snapshot, the copy
     * and a fresh view show the last frame (white), not the prerolled one
     * (black), and so does the component's picture.
     */
    @Test
    void frameNativesGiveTheCurrentFrameWhileAComponentConverts() throws Exception {
        Players p = Players.prerolled(Media.blinking(W, H, 10, 25));
        GSTVideoComponentAWT awt = new GSTVideoComponentAWT(p.player);
        try {
            BufferedImage first = awt.currentPicture();
            assertNotNull(first, "the component's picture of the prerolled frame");
            assertEquals(0, first.getRGB(W / 2, H / 2) & 0xFF, "the prerolled frame is black");
            assertTrue(p.player.start());
            p.await(p.ended, "end of media");
            // White (235 in the clip) converts to 254.
            assertEquals(254, p.player.snapshot().getRGB(W / 2, H / 2) & 0xFF, "snapshot");
            assertEquals(254, p.player.copyFrameRGB()[0] & 0xFF, "copy");
            assertEquals(254, Handler.nativeGetFrame(p.player.handle()).get(0) & 0xFF, "view");
            assertEquals(254, awt.currentPicture().getRGB(W / 2, H / 2) & 0xFF, "component");
        } finally {
            awt.detach();
            p.player.close();
        }
    }

    @Test
    void streamingPaintIntoASmallerTargetIsSkipped() throws Exception {
        Players p = Players.prerolled(Media.lossless(W, H, 100, 25));
        GSTVideoComponentAWT awt = new GSTVideoComponentAWT(p.player);
        try {
            awt.setSize(W, H);
            assertTrue(p.player.start());
            PlaybackTest.waitFor(() -> p.player.getMediaTime() > 200_000_000L, "streaming");
            PaintTarget probe = new PaintTarget() {
                @Override
                int[] pixelsFor(int width, int height) {
                    throw new AssertionError("painted although the target is smaller");
                }

                @Override
                void painted(int width, int height, int generation, int x, int y, int w, int h) {
                    throw new AssertionError("painted although the target is smaller");
                }
            };
            probe.register();
            p.player.paintFrame(probe.targetId, 0, W, H, 0, 0, W, 200);
            probe.unregister();
            PlaybackTest.waitFor(() -> awt.currentPicture() != null, "a streaming paint of the full size");
            // The colour bars (the top two thirds) are the same in every frame.
            BufferedImage shown = awt.currentPicture();
            assertEquals(W, shown.getWidth());
            int rows = H * 2 / 3;
            assertArrayEquals(Arrays.copyOf(expectedWords, W * rows), shown.getRGB(0, 0, W, rows, null, 0, W));
        } finally {
            awt.detach();
            p.player.close();
        }
    }

    private static void assertPixels(BufferedImage image) {
        assertEquals(W, image.getWidth());
        assertEquals(H, image.getHeight());
        int[] got = image.getRGB(0, 0, W, H, null, 0, W);
        assertArrayEquals(expectedWords, got);
    }
}
