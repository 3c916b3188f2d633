package media.content.unknown;

/**
 * The library's colour model written out independently: BT.601 studio
 * range, four fractional bits, truncated table terms, floored sums.
 * Converts one I420 frame into INT_SRGB words (0xFFRRGGBB).
 */
final class ReferenceConverter {
    private ReferenceConverter() {}

    static int[] i420ToIntSrgb(byte[] frame, int width, int height) {
        int lumaStride = (width + 3) & ~3;
        int chromaStride = (width / 2 + 3) & ~3;
        int uOffset = lumaStride * height;
        int vOffset = uOffset + chromaStride * ((height + 1) / 2);
        int[] out = new int[width * height];
        for (int r = 0; r < height; r++) {
            for (int x = 0; x < width; x++) {
                int y = frame[r * lumaStride + x] & 0xFF;
                int c = (r / 2) * chromaStride + x / 2;
                int u = frame[uOffset + c] & 0xFF;
                int v = frame[vOffset + c] & 0xFF;
                int ly = (int) (((y - 16) * 1.164) * 16.0);
                int gu = (int) (((u - 128) * -0.391) * 16.0);
                int bu = (int) (((u - 128) * 2.018) * 16.0);
                int gv = (int) (((v - 128) * -0.813) * 16.0);
                int rv = (int) (((v - 128) * 1.596) * 16.0);
                int red = clamp(ly + rv), green = clamp(ly + gu + gv), blue = clamp(ly + bu);
                out[r * width + x] = 0xFF000000 | red << 16 | green << 8 | blue;
            }
        }
        return out;
    }

    /** The words as the library stores them on a little-endian machine. */
    static byte[] littleEndianBytes(int[] words) {
        byte[] bytes = new byte[words.length * 4];
        for (int i = 0; i < words.length; i++) {
            bytes[4 * i] = (byte) words[i];
            bytes[4 * i + 1] = (byte) (words[i] >> 8);
            bytes[4 * i + 2] = (byte) (words[i] >> 16);
            bytes[4 * i + 3] = (byte) (words[i] >>> 24);
        }
        return bytes;
    }

    private static int clamp(int sum) {
        return Math.max(0, Math.min(255, sum >> 4));
    }
}
