package media.content.unknown;

/**
 * One thread that hands a player's events to a group of listeners, one at a
 * time, in the order they were posted.
 *
 * <p>Posting never allocates while the queue has room: events are copied
 * into preallocated slots, and frame updates are merged into the one that
 * waits (a flag, cleared when that update is taken). The queue only grows
 * (doubling) when a listener holds the lane long enough for the rare events
 * (states, sizes, errors) to fill it; a growth that fails for want of heap
 * drops that one event and nothing else. So a Java heap that is full for a
 * while neither leaves the frame flag set nor stops the lane: frames flow
 * again once the heap frees up. The thread itself survives anything a
 * listener or the sink throws.
 *
 * <p>The lane holds no reference to the player or its listeners, only its
 * {@link Sink} (which reaches the player through a weak reference), so that
 * a running lane thread never keeps a forgotten player reachable.
 *
 * <p>Threads: {@link #post} on any thread (the library's call-back threads,
 * open and close); {@link #start}, {@link #shutdown} and
 * {@link #deliverHere} on the player's lifecycle threads. The queue, the
 * frame flag, the thread and the shutdown flag are guarded by {@code lock}.
 */
final class EventLane implements Runnable {
    /* Event kinds. */
    static final int SIZE = 0, FRAME = 1, PROGRESS = 2, END = 3, STATE = 4, ERROR = 5, INFO = 6;
    static final int KINDS = 7;

    /** Receives each event on the lane's thread. */
    interface Sink {
        void deliver(int kind, int a, int b, long x, Object p, Object q);
    }

    private static final int INITIAL_SLOTS = 32;

    private final Sink sink;
    private final Object lock = new Object();
    /* A ring of events: head is the oldest, count how many wait. lock. */
    private int[] kinds = new int[INITIAL_SLOTS];
    private int[] as = new int[INITIAL_SLOTS];
    private int[] bs = new int[INITIAL_SLOTS];
    private long[] xs = new long[INITIAL_SLOTS];
    private Object[] ps = new Object[INITIAL_SLOTS];
    private Object[] qs = new Object[INITIAL_SLOTS];
    private int head, count;
    /* A frame update waits in the ring. lock. */
    private boolean framePending;
    /* The lane's thread once started; shutdown once no more events may come. lock. */
    private Thread thread;
    private boolean shutdown;

    EventLane(Sink sink) {
        this.sink = sink;
    }

    /**
     * Starts the lane's thread (a daemon) unless it runs; false when no
     * thread could be made (the JVM is out of threads or memory) or the lane
     * was shut down.
     */
    boolean start(String threadName) {
        synchronized (lock) {
            if (thread != null) {
                return true;
            }
            if (shutdown) {
                return false;
            }
            try {
                Thread t = new Thread(this, threadName);
                t.setDaemon(true);
                t.start();
                thread = t;
                return true;
            } catch (Throwable noThread) {
                // OutOfMemoryError: unable to create native thread, or no heap
                return false;
            }
        }
    }

    boolean isRunning() {
        synchronized (lock) {
            return thread != null && !shutdown;
        }
    }

    /**
     * Queues an event. A frame update while one waits is merged into it.
     * Never throws; an event that finds no room and no heap to grow into is
     * dropped.
     */
    void post(int kind, int a, int b, long x, Object p, Object q) {
        synchronized (lock) {
            if (shutdown) {
                return;
            }
            if (kind == FRAME) {
                if (framePending) {
                    return;
                }
                framePending = true;
            }
            if (count == kinds.length && !grow()) {
                if (kind == FRAME) {
                    framePending = false;
                }
                return;
            }
            int slot = (head + count) % kinds.length;
            kinds[slot] = kind;
            as[slot] = a;
            bs[slot] = b;
            xs[slot] = x;
            ps[slot] = p;
            qs[slot] = q;
            count++;
            lock.notifyAll();
        }
    }

    /* Caller holds lock. Doubles the ring; false when the heap has no room. */
    private boolean grow() {
        try {
            int n = kinds.length * 2;
            int[] k = new int[n], a = new int[n], b = new int[n];
            long[] x = new long[n];
            Object[] p = new Object[n], q = new Object[n];
            for (int i = 0; i < count; i++) {
                int from = (head + i) % kinds.length;
                k[i] = kinds[from];
                a[i] = as[from];
                b[i] = bs[from];
                x[i] = xs[from];
                p[i] = ps[from];
                q[i] = qs[from];
            }
            kinds = k;
            as = a;
            bs = b;
            xs = x;
            ps = p;
            qs = q;
            head = 0;
            return true;
        } catch (Throwable noHeap) {
            return false;
        }
    }

    /**
     * No more events: the thread delivers what waits and ends. Never waits.
     */
    void shutdown() {
        synchronized (lock) {
            shutdown = true;
            lock.notifyAll();
        }
    }

    /**
     * Delivers what waits on the calling thread when the lane has no thread
     * (it could not be made): the events of a player that never got its
     * threads still reach its listeners.
     */
    void deliverHere() {
        synchronized (lock) {
            if (thread != null) {
                return;
            }
        }
        while (deliverNext(false)) {
            // until the queue is empty
        }
    }

    @Override
    public void run() {
        while (deliverNext(true)) {
            // until shut down and drained
        }
    }

    /* Takes the oldest event (waiting for one when wait is set) and hands it
     * to the sink; false when there is none left to take. */
    private boolean deliverNext(boolean wait) {
        int kind, a, b;
        long x;
        Object p, q;
        synchronized (lock) {
            while (count == 0) {
                if (shutdown || !wait) {
                    return false;
                }
                try {
                    lock.wait();
                } catch (InterruptedException e) {
                    // a listener interrupted this thread: the lane goes on
                }
            }
            kind = kinds[head];
            a = as[head];
            b = bs[head];
            x = xs[head];
            p = ps[head];
            q = qs[head];
            ps[head] = null;
            qs[head] = null;
            head = (head + 1) % kinds.length;
            count--;
            if (kind == FRAME) {
                framePending = false;
            }
        }
        try {
            sink.deliver(kind, a, b, x, p, q);
        } catch (Throwable ignored) {
            // the sink isolates listeners; whatever escapes it must not end the lane
        }
        Thread.interrupted(); // an interrupt a listener left behind is not the lane's
        return true;
    }
}
