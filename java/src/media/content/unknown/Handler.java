package media.content.unknown;

import com.vexa.media.format.MediaFormat;

import java.nio.ByteBuffer;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * One media player of the native library {@code libtesselplugin.so}.
 *
 * <p>Use: {@link #create()}, {@link #addListener}, {@link #open(String)}
 * (which also starts the player's main-loop thread), {@link #start()},
 * {@link #stop()}, {@link #seek(long)} and the other controls, and last
 * {@link #close()}. Times are nanoseconds.
 *
 * <p>Events: the library calls the four static methods below (size change
 * from a GStreamer streaming thread, the others from the main-loop thread).
 * They never block on application code: each event is handed to this
 * player's own event thread, which calls the {@link Listener}s in order and
 * catches whatever they throw. Frame updates that arrive while one is still
 * waiting are merged into it.
 *
 * <p>Frames: the library's frame layout is INT_SRGB, one 32-bit word
 * 0xFFRRGGBB per pixel in native byte order (little-endian: bytes B, G, R,
 * 0xFF), rows packed. The byte view and the byte copy cover width * height *
 * 3 bytes, that is the first three quarters of the pixels; a whole picture
 * is had from {@link GSTVideoComponentLumo#grabFrame()} or shown by
 * {@link GSTVideoComponentAWT}.
 *
 * <p>Frame lifetime: {@link #nativeGetFrame} hands out a direct buffer over
 * the native pixel store. It stays readable while the player lives (the
 * library keeps replaced stores until the close) but the close frees it.
 * This class therefore keeps that view to itself: it drops it on every size
 * change and before the close, and gives applications copies only
 * ({@link #readFrame(byte[])}, {@link #copyFrameRGB()}).
 */
public final class Handler implements AutoCloseable {

    /** Receives a player's events on the player's event thread. */
    public interface Listener {
        default void sizeChanged(Handler player, int width, int height) {}

        default void frameUpdated(Handler player) {}

        /** amount is zero or negative (the library's buffering measure). */
        default void bufferProgress(Handler player, long amount) {}

        default void endOfMedia(Handler player) {}
    }

    static {
        System.loadLibrary("tesselplugin");
        nativeInit();
    }

    private static final ConcurrentHashMap<Integer, Handler> PLAYERS = new ConcurrentHashMap<>();

    /* Sees every call-back on the library's own thread, before it is queued
     * (used by the tests to check threads and handles). */
    interface CallbackObserver {
        void callback(String method, int handle, long a, long b);
    }

    static volatile CallbackObserver callbackObserver;

    private static void observe(String method, int handle, long a, long b) {
        CallbackObserver observer = callbackObserver;
        if (observer != null) {
            observer.callback(method, handle, a, b);
        }
    }

    /* The library refuses to start playback until the main loop runs, and
     * Java cannot see the moment the loop thread gets there. For this long
     * after the loop thread started, a refused start is tried again, with
     * growing pauses (so a refusal for another reason costs a few tries). */
    private static final long LOOP_START_GRACE_NANOS = TimeUnit.SECONDS.toNanos(3);

    private final int handle;
    private final CopyOnWriteArrayList<Listener> listeners = new CopyOnWriteArrayList<>();
    private final ThreadPoolExecutor events;
    private final AtomicBoolean framePending = new AtomicBoolean();
    private final Object lifecycle = new Object();
    private final CountDownLatch loopEntered = new CountDownLatch(1);

    /* The cached direct view of the pixel store; guarded by frameLock. */
    private final Object frameLock = new Object();
    private ByteBuffer frameView;

    /* lifecycle */
    private boolean closed;
    private Thread loopThread;
    private volatile long loopEnteredAt;

    private Handler(int handle) {
        this.handle = handle;
        this.events = new ThreadPoolExecutor(1, 1, 0, TimeUnit.MILLISECONDS, new LinkedBlockingQueue<>(), r -> {
            Thread t = new Thread(r, "tessel-events-" + handle);
            t.setDaemon(true);
            return t;
        });
    }

    /** Makes a new player. */
    public static Handler create() {
        int handle = nativeCreate();
        if (handle == 0) {
            throw new IllegalStateException("the native player could not be created");
        }
        Handler player = new Handler(handle);
        PLAYERS.put(handle, player);
        return player;
    }

    /** Sets the native log threshold (CRITICAL 0 ... TRACE1 7; below 0 silences it). */
    public static void setLoggingLevel(int level) {
        nativeSetLoggingLevel(level);
    }

    public static boolean isRenderable() {
        return nativeIsRenderable() != 0;
    }

    int handle() {
        return handle;
    }

    public void addListener(Listener listener) {
        listeners.add(listener);
    }

    public void removeListener(Listener listener) {
        listeners.remove(listener);
    }

    /**
     * Opens a URI (or an absolute file path) and starts the main-loop thread
     * that delivers the player's events. Prerolls the first frame; playback
     * begins with {@link #start()}.
     */
    public boolean open(String uriOrPath) {
        String uri = uriOrPath.contains("://") ? uriOrPath : new java.io.File(uriOrPath).toURI().toString();
        synchronized (lifecycle) {
            if (closed || loopThread != null) {
                return false;
            }
            if (nativeOpen(handle, uri) == 0) {
                return false;
            }
            loopThread = new Thread(() -> {
                loopEnteredAt = System.nanoTime();
                loopEntered.countDown();
                nativeRunMainLoop(handle);
            }, "tessel-loop-" + handle);
            loopThread.setDaemon(true);
            loopThread.start();
            return true;
        }
    }

    /** Plays; false when the player is not open or the pipeline refused. */
    public boolean start() {
        if (!awaitLoop()) {
            return false;
        }
        long pauseMillis = 5;
        while (nativeStart(handle) == 0) {
            if (System.nanoTime() - loopEnteredAt > LOOP_START_GRACE_NANOS || isClosed()) {
                return false;
            }
            try {
                TimeUnit.MILLISECONDS.sleep(pauseMillis);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return false;
            }
            pauseMillis = Math.min(pauseMillis * 2, 500);
        }
        return true;
    }

    /** Pauses, keeping the position. */
    public boolean stop() {
        return nativeStop(handle) != 0;
    }

    /** Moves the playback position to time (ns). */
    public boolean seek(long time) {
        return nativeSetMediaTime(handle, time) != 0;
    }

    /** Changes the rate (0 pauses); position is the fallback position in ns. */
    public boolean setRate(float rate, long position) {
        return nativeSetRate(handle, rate, position) != 0;
    }

    /** The playback position in ns, or -1 when unknown. */
    public long getMediaTime() {
        return nativeGetMediaTime(handle);
    }

    /** The duration in ns, or 0 when unknown. */
    public long getDuration() {
        return nativeGetDuration(handle);
    }

    public void setStartTime(long start) {
        nativeSetStartTime(handle, start);
    }

    public boolean setMediaBytesDuration(long duration) {
        return nativeSetMediaBytesDuration(handle, duration) != 0;
    }

    /** Accepted and ignored by the library. */
    public void setBalance(float balance) {
        nativeSetBalance(handle, balance);
    }

    /** Hands the library a description of the media; see {@link MediaFormat}. */
    public synchronized void setMediaFormat(MediaFormat format) {
        nativeSetMediaFormat(handle, format);
    }

    /**
     * Copies the frame bytes the library exposes (see the class comment for
     * the layout) into dst; returns the number of bytes copied, or -1 when
     * there is no frame.
     */
    public int readFrame(byte[] dst) {
        synchronized (frameLock) {
            if (frameView == null) {
                synchronized (lifecycle) {
                    if (closed) {
                        return -1;
                    }
                    frameView = nativeGetFrame(handle);
                }
                if (frameView == null) {
                    return -1;
                }
            }
            ByteBuffer view = frameView.duplicate();
            int n = Math.min(dst.length, view.capacity());
            view.get(dst, 0, n);
            return n;
        }
    }

    /** A copy of the exposed frame bytes, made by the library, or null. */
    public byte[] copyFrameRGB() {
        return nativeGetFrame_RGB(handle);
    }

    /* Paints the framebuffer for a paint target; see GSTVideoComponentAWT. */
    void paintFrame(int target, int srcOrigin, int srcWidth, int srcHeight,
                    int dstX, int dstY, int dstWidth, int dstHeight) {
        nativePaintFrame(handle, target, srcOrigin, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight);
    }

    /**
     * Stops the main loop, closes and releases the native player. The
     * handle is dead afterwards; later calls fail harmlessly.
     */
    @Override
    public void close() {
        closePlayer();
    }

    /** close(), telling whether the pipeline was shut down cleanly. */
    public boolean closePlayer() {
        Thread loop;
        synchronized (frameLock) {
            synchronized (lifecycle) {
                if (closed) {
                    return false;
                }
                closed = true;
                frameView = null;
                loop = loopThread;
            }
        }
        boolean ok = nativeClose(handle) != 0;
        PLAYERS.remove(handle);
        if (loop != null && loop != Thread.currentThread()) {
            try {
                loop.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        events.shutdown();
        return ok;
    }

    /* Opened and not closed: the library knows the player's media. */
    boolean isOpen() {
        synchronized (lifecycle) {
            return !closed && loopThread != null;
        }
    }

    public boolean isClosed() {
        synchronized (lifecycle) {
            return closed;
        }
    }

    /* Waits until the main loop thread has entered the library. */
    private boolean awaitLoop() {
        synchronized (lifecycle) {
            if (closed || loopThread == null) {
                return false;
            }
        }
        try {
            loopEntered.await();
            return true;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    private void post(Runnable event) {
        try {
            events.execute(() -> {
                try {
                    event.run();
                } catch (Throwable t) {
                    System.err.println("tessel: listener failed: " + t);
                }
            });
        } catch (RejectedExecutionException closing) {
            // the player is closing: the event has nobody left to tell
        }
    }

    private void onSizeChange(int width, int height) {
        synchronized (frameLock) {
            frameView = null;
        }
        post(() -> {
            for (Listener l : listeners) {
                l.sizeChanged(this, width, height);
            }
        });
    }

    private void onFrameUpdated() {
        if (!framePending.compareAndSet(false, true)) {
            return;
        }
        post(() -> {
            framePending.set(false);
            for (Listener l : listeners) {
                l.frameUpdated(this);
            }
        });
    }

    private void onBufferProgress(long amount) {
        post(() -> {
            for (Listener l : listeners) {
                l.bufferProgress(this, amount);
            }
        });
    }

    private void onEndOfMedia() {
        post(() -> {
            for (Listener l : listeners) {
                l.endOfMedia(this);
            }
        });
    }

    /* Call-backs from the library. They must never throw back into it. */

    static void sendSizeChange(int handle, int width, int height) {
        try {
            observe("sendSizeChange", handle, width, height);
            Handler player = PLAYERS.get(handle);
            if (player != null) {
                player.onSizeChange(width, height);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void videoFrameUpdated(int handle) {
        try {
            observe("videoFrameUpdated", handle, 0, 0);
            Handler player = PLAYERS.get(handle);
            if (player != null) {
                player.onFrameUpdated();
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void sendBufferProgress(int handle, long amount) {
        try {
            observe("sendBufferProgress", handle, amount, 0);
            Handler player = PLAYERS.get(handle);
            if (player != null) {
                player.onBufferProgress(amount);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void sendEndOfMedia(int handle) {
        try {
            observe("sendEndOfMedia", handle, 0, 0);
            Handler player = PLAYERS.get(handle);
            if (player != null) {
                player.onEndOfMedia();
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    /* Natives. The handle names a player in the library's table; 0, an
     * unknown or a closed handle reaches no player. */

    static native void nativeInit();

    static native int nativeCreate();

    static native int nativeOpen(int handle, String uri);

    static native int nativeClose(int handle);

    static native void nativeRunMainLoop(int handle);

    static native void nativeStopMainLoop(int handle);

    static native void nativeSetLoggingLevel(int level);

    static native int nativeIsRenderable();

    static native void nativeSetMediaFormat(int handle, MediaFormat format);

    static native int nativeStart(int handle);

    static native int nativeStop(int handle);

    static native int nativeSetRate(int handle, float rate, long position);

    static native int nativeSetMediaTime(int handle, long time);

    static native long nativeGetMediaTime(int handle);

    static native long nativeGetDuration(int handle);

    static native void nativeSetStartTime(int handle, long start);

    static native int nativeSetMediaBytesDuration(int handle, long duration);

    static native int nativeSetBalance(int handle, float balance);

    /**
     * The pixel aspect ratio of the video (the width of a pixel over its
     * height, from the stream): the numerator in the upper 32 bits, the
     * denominator in the lower 32; 0 before the video size is known. A
     * 720 x 480 picture at 32:27 is meant to be shown 853 pixels wide.
     */
    static native long nativeGetPixelAspectRatio(int handle);

    /**
     * A direct buffer over the native pixel store (width * height * 3
     * bytes), or null. Valid only until the player is closed: drop it before
     * {@link #nativeClose}.
     */
    static native ByteBuffer nativeGetFrame(int handle);

    /* Bound by the library in nativeInit (the names hold an underscore). */
    static native byte[] nativeGetFrame_RGB(int handle);

    static native int[] nativeGetFrame_sRGB(int handle);

    static native void nativePaintFrame(int handle, int p1, int p2, int p3, int p4,
                                        int p5, int p6, int p7, int p8);
}
