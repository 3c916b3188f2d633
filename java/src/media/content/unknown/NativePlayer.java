package media.content.unknown;

import java.lang.ref.Cleaner;
import java.lang.ref.WeakReference;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * The native side of one {@link Handler}: its handle in the library's table
 * (a new one for every media after the first), its main-loop thread, its
 * event lanes, and their lifetime: open, replace, close, and the close by a
 * {@link Cleaner} of a player that became unreachable without one.
 *
 * <p>This object never refers to its Handler but through a weak reference,
 * nor to the Handler's listeners: the table of live players, the cleaner and
 * the threads (GC roots while they run) hold it, and must not keep a
 * forgotten player reachable. The loop thread's task holds only the handle.
 *
 * <p>Every wait here has a bound: the loop thread's start and end, never a
 * lane (lanes end by themselves once drained).
 *
 * <p>Threads: any. {@code lifecycle} makes open, replace and close one at a
 * time and guards {@code closed}, {@code opened}, {@code nativeClosed},
 * {@code loopThread} and {@code loopEntered}; it is never taken by a
 * call-back.
 */
final class NativePlayer implements Runnable {
    /* Closes forgotten players; made by the first create that can make its
     * thread (a JVM out of threads must not leave this class unusable).
     * Guarded by NativePlayer.class. */
    private static Cleaner cleaner;

    /* How long a start waits for the loop thread to run the main loop, and a
     * close for the loop thread to end. */
    private static final long LOOP_START_WAIT_NANOS = TimeUnit.SECONDS.toNanos(10);
    private static final long LOOP_END_WAIT_MILLIS = TimeUnit.SECONDS.toMillis(10);

    private static final HandleTable LIVE = new HandleTable();

    final Object lifecycle = new Object();
    private final WeakReference<Handler> owner;
    private final EventLane[] lanes;
    /* Written under lifecycle; read by any thread. */
    private volatile int handle;
    private boolean closed;
    private boolean opened;
    /* The native player of the last media is closed already (its loop thread
     * could not be made). */
    private boolean nativeClosed;
    private Thread loopThread;
    private CountDownLatch loopEntered = new CountDownLatch(1);
    /* Set once the cleaner knows this player. */
    private Cleaner.Cleanable cleanable;

    private NativePlayer(int handle, WeakReference<Handler> owner, EventLane[] lanes) {
        this.handle = handle;
        this.owner = owner;
        this.lanes = lanes;
    }

    /**
     * Makes the native player for a new Handler and has the cleaner close it
     * once player is unreachable; null when the library made none.
     */
    static NativePlayer create(Handler player, WeakReference<Handler> owner, EventLane[] lanes) {
        Cleaner reclaimer = cleaner();
        if (reclaimer == null) {
            return null;
        }
        int handle = Handler.nativeCreate();
        if (handle == 0) {
            return null;
        }
        NativePlayer state = new NativePlayer(handle, owner, lanes);
        LIVE.put(handle, state);
        state.cleanable = reclaimer.register(player, state);
        return state;
    }

    /* The cleaner, or null when its thread cannot be made now. */
    private static synchronized Cleaner cleaner() {
        if (cleaner == null) {
            try {
                cleaner = Cleaner.create();
            } catch (Throwable noThread) {
                return null;
            }
        }
        return cleaner;
    }

    /** The Handler whose native player has this handle, or null. Allocates nothing. */
    static Handler ownerOf(int handle) {
        NativePlayer state = LIVE.get(handle);
        return state == null ? null : state.owner.get();
    }

    int handle() {
        return handle;
    }

    /** Opened and not closed: the library knows the player's media. */
    boolean isOpen() {
        synchronized (lifecycle) {
            return !closed && loopThread != null;
        }
    }

    boolean isClosed() {
        synchronized (lifecycle) {
            return closed;
        }
    }

    /* Caller holds lifecycle. */
    boolean closedLocked() {
        return closed;
    }

    /* Caller holds lifecycle. Whether a native player of earlier media exists. */
    boolean openedLocked() {
        return opened;
    }

    /**
     * Caller holds lifecycle. Closes the native player of the last media (its
     * call-backs end with it) and makes a new one; false when none could be
     * made.
     */
    boolean replaceLocked() {
        int old = handle;
        Thread oldLoop = loopThread;
        if (!nativeClosed) {
            Handler.nativeClose(old);
        }
        joinLoop(oldLoop);
        loopThread = null;
        opened = false;
        nativeClosed = false;
        int fresh = Handler.nativeCreate();
        if (fresh != 0) {
            loopEntered = new CountDownLatch(1);
            handle = fresh;
            LIVE.put(fresh, this);
        }
        LIVE.remove(old);
        return fresh != 0;
    }

    /**
     * Caller holds lifecycle. Starts the lanes' threads (the video lane's
     * only when wanted); false when the application lane's could not be
     * made. A video lane without a thread leaves its listeners to the
     * application lane.
     */
    boolean startLanesLocked(boolean video) {
        if (!lanes[0].start("tessel-events-" + handle)) {
            return false;
        }
        if (video) {
            lanes[1].start("tessel-video-" + handle);
        }
        return true;
    }

    /** Starts the video lane of an opened player (a component was attached). */
    void startVideoLane() {
        synchronized (lifecycle) {
            if (!closed && opened) {
                lanes[1].start("tessel-video-" + handle);
            }
        }
    }

    /**
     * Caller holds lifecycle and has opened the media natively. Starts the
     * loop thread; false when it could not be made, in which case the
     * native player is closed (without its loop it would never be told
     * anything).
     */
    boolean startLoopLocked() {
        opened = true;
        CountDownLatch entered = loopEntered;
        Thread loop;
        try {
            loop = newLoopThread(handle, entered);
            loop.start();
        } catch (Throwable noThread) {
            // OutOfMemoryError: unable to create native thread
            Handler.nativeClose(handle);
            nativeClosed = true;
            return false;
        }
        loopThread = loop;
        return true;
    }

    /* Static: the task holds the handle and the latch, nothing else. */
    private static Thread newLoopThread(int loopHandle, CountDownLatch entered) {
        Thread loop = new Thread(() -> {
            entered.countDown();
            Handler.nativeRunMainLoop(loopHandle);
        }, "tessel-loop-" + loopHandle);
        loop.setDaemon(true);
        return loop;
    }

    /**
     * Waits (bounded) until the main loop runs, which the library requires
     * for a start; false when there is no loop, the player closed, the wait
     * was interrupted or the loop did not come up in time.
     */
    boolean awaitLoop() {
        CountDownLatch entered;
        synchronized (lifecycle) {
            if (closed || loopThread == null) {
                return false;
            }
            entered = loopEntered;
        }
        long deadline = System.nanoTime() + LOOP_START_WAIT_NANOS;
        try {
            if (!entered.await(LOOP_START_WAIT_NANOS, TimeUnit.NANOSECONDS)) {
                return false;
            }
            while (Handler.nativeIsMainLoopRunning(handle) == 0 && System.nanoTime() < deadline && !isClosed()) {
                Thread.sleep(1);
            }
            return !isClosed();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    /**
     * Marks the player closed and closes the native player; false when it
     * was closed already. The caller then tells its listeners and calls
     * {@link #finish()}.
     */
    Boolean closeNative() {
        int closing;
        boolean skip;
        synchronized (lifecycle) {
            if (closed) {
                return null;
            }
            closed = true;
            closing = handle;
            skip = nativeClosed;
        }
        return skip || Handler.nativeClose(closing) != 0;
    }

    /**
     * After the close: forgets the handle, waits (bounded) for the loop
     * thread to leave the library and lets the lanes end once they delivered
     * what waits. The cleaner forgets the player.
     */
    void finish() {
        Thread loop;
        synchronized (lifecycle) {
            loop = loopThread;
        }
        LIVE.remove(handle);
        joinLoop(loop);
        for (EventLane lane : lanes) {
            lane.shutdown();
        }
        Cleaner.Cleanable c = cleanable;
        if (c != null) {
            c.clean(); // runs run() below, which finds the player closed
        }
    }

    /** The cleaner's action: the Handler is unreachable and was never closed. */
    @Override
    public void run() {
        if (closeNative() != null) {
            cleanable = null;
            finish();
        }
    }

    private static void joinLoop(Thread loop) {
        if (loop == null || loop == Thread.currentThread()) {
            return;
        }
        try {
            loop.join(LOOP_END_WAIT_MILLIS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    /**
     * The live players by handle: an open-addressing table of int keys, so
     * that a call-back's lookup allocates nothing (it must work while the
     * heap is full). Handles are never reused; removed slots are marked.
     * Guarded by this.
     */
    private static final class HandleTable {
        private static final int FREE = 0, REMOVED = -1;
        private int[] keys = new int[64];
        private NativePlayer[] values = new NativePlayer[64];
        private int used;

        synchronized NativePlayer get(int handle) {
            if (handle == FREE || handle == REMOVED) {
                return null;
            }
            int mask = keys.length - 1;
            for (int i = mix(handle) & mask; ; i = (i + 1) & mask) {
                if (keys[i] == handle) {
                    return values[i];
                }
                if (keys[i] == FREE) {
                    return null;
                }
            }
        }

        synchronized void put(int handle, NativePlayer value) {
            if ((used + 1) * 2 > keys.length) {
                rehash(live() * 2 + 2 > keys.length ? keys.length * 2 : keys.length);
            }
            int mask = keys.length - 1;
            int i = mix(handle) & mask;
            while (keys[i] != FREE && keys[i] != handle) {
                i = (i + 1) & mask;
            }
            if (keys[i] == FREE) {
                used++;
            }
            keys[i] = handle;
            values[i] = value;
        }

        synchronized void remove(int handle) {
            if (handle == FREE || handle == REMOVED) {
                return;
            }
            int mask = keys.length - 1;
            for (int i = mix(handle) & mask; keys[i] != FREE; i = (i + 1) & mask) {
                if (keys[i] == handle) {
                    keys[i] = REMOVED;
                    values[i] = null;
                    return;
                }
            }
        }

        private int live() {
            int n = 0;
            for (NativePlayer v : values) {
                n += v != null ? 1 : 0;
            }
            return n;
        }

        private void rehash(int capacity) {
            int[] oldKeys = keys;
            NativePlayer[] oldValues = values;
            keys = new int[capacity];
            values = new NativePlayer[capacity];
            used = 0;
            for (int i = 0; i < oldKeys.length; i++) {
                if (oldValues[i] != null) {
                    put(oldKeys[i], oldValues[i]);
                }
            }
        }

        private static int mix(int h) {
            h *= 0x9E3779B9;
            return h ^ (h >>> 16);
        }
    }
}
