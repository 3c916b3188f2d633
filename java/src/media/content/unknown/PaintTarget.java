package media.content.unknown;

/**
 * Receiver of framebuffer paints. {@code Handler.nativePaintFrame} has the
 * library's framebuffer agent paint into the target named by the first paint
 * value: the agent asks the target for a pixel array of the picture's size
 * ({@link #paintBegin}), copies the picture into it one row at a time while
 * it holds the array's monitor, and then tells the target where the picture
 * goes ({@link #paintEnd}). Whoever reads the array synchronizes on it.
 *
 * <p>Both static methods run on the thread that asked for the paint; the
 * library holds no lock of its own meanwhile (it keeps only the framebuffer
 * from being freed). They allocate nothing (the targets are
 * found in a plain array), so a component that reuses its array paints
 * without allocating.
 */
abstract class PaintTarget {
    private static final Object REGISTRY = new Object();
    private static int nextId;
    /* Registered targets; replaced as a whole under REGISTRY, read without a lock. */
    private static volatile PaintTarget[] targets = new PaintTarget[0];

    final int targetId;

    PaintTarget() {
        synchronized (REGISTRY) {
            targetId = ++nextId;
        }
    }

    final void register() {
        synchronized (REGISTRY) {
            PaintTarget[] now = targets;
            for (PaintTarget t : now) {
                if (t == this) {
                    return;
                }
            }
            PaintTarget[] grown = java.util.Arrays.copyOf(now, now.length + 1);
            grown[now.length] = this;
            targets = grown;
        }
    }

    final void unregister() {
        synchronized (REGISTRY) {
            PaintTarget[] now = targets;
            for (int i = 0; i < now.length; i++) {
                if (now[i] == this) {
                    PaintTarget[] shrunk = new PaintTarget[now.length - 1];
                    System.arraycopy(now, 0, shrunk, 0, i);
                    System.arraycopy(now, i + 1, shrunk, i, now.length - i - 1);
                    targets = shrunk;
                    return;
                }
            }
        }
    }

    static PaintTarget lookup(int id) {
        for (PaintTarget t : targets) {
            if (t.targetId == id) {
                return t;
            }
        }
        return null;
    }

    /**
     * The array that receives a picture of width x height INT_SRGB words
     * (rows packed), at least width * height long; null refuses the paint.
     */
    abstract int[] pixelsFor(int width, int height);

    /**
     * The array last handed out holds the picture now: width x height
     * pixels, to be shown at (dstX, dstY) scaled to dstWidth x dstHeight.
     * generation numbers the frames the framebuffer received; two paints of
     * the same frame carry the same number.
     */
    abstract void painted(int width, int height, int generation, int dstX, int dstY, int dstWidth, int dstHeight);

    /* Packs a source origin into the second paint value. */
    static int packOrigin(int x, int y) {
        return (x << 16) | (y & 0xFFFF);
    }

    /* Called by the framebuffer agent. Never throws back into the library. */
    static int[] paintBegin(int id, int width, int height) {
        try {
            PaintTarget target = lookup(id);
            return target == null ? null : target.pixelsFor(width, height);
        } catch (Throwable t) {
            return null;
        }
    }

    /* Called by the framebuffer agent after it filled the array. */
    static void paintEnd(int id, int width, int height, int generation, int dstX, int dstY, int dstWidth,
                         int dstHeight) {
        try {
            PaintTarget target = lookup(id);
            if (target != null) {
                target.painted(width, height, generation, dstX, dstY, dstWidth, dstHeight);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }
}
