package media.content.unknown;

import java.lang.ref.WeakReference;
import java.util.Arrays;
import java.util.Objects;

/**
 * Hands a player's events to its listeners: the application's listeners on
 * one lane (thread), the video components' own listeners on a second lane,
 * so that an application listener that is slow, blocks or throws never
 * holds up the picture. Each listener is called in its own try/catch: one
 * that throws does not keep the event from the listeners after it, and its
 * failure is reported once per listener and kind of event (to the uncaught
 * exception handler of the thread it ran on), not once per frame.
 *
 * <p>The video lane runs once a component is attached to an opened player.
 * When its thread cannot be made, the components' listeners are called on
 * the application lane instead.
 *
 * <p>Reachability: the lanes reach the player only through a weak
 * reference; the listener lists are held by this object, which only the
 * player holds. Listeners (which often refer to their player) thus never
 * keep a forgotten player reachable.
 *
 * <p>Threads: {@link #add}, {@link #remove} on any thread (the lists are
 * copied on write, under this object); {@link #post} on any thread; the
 * listeners run on the lanes' threads.
 */
final class EventDelivery {

    /* A listener and the kinds of event whose failure was reported already. */
    private static final class Entry {
        final Handler.Listener listener;
        /* Bit per event kind; guarded by this entry. */
        private int reported;

        Entry(Handler.Listener listener) {
            this.listener = listener;
        }

        /* True the first time a failure of this kind is noted. */
        synchronized boolean firstFailure(int kind) {
            int bit = 1 << kind;
            if ((reported & bit) != 0) {
                return false;
            }
            reported |= bit;
            return true;
        }

        synchronized void forgetFailure(int kind) {
            reported &= ~(1 << kind);
        }
    }

    private static final Entry[] NONE = new Entry[0];

    /* The listeners of each lane, replaced whole on change; written under this. */
    private volatile Entry[] application = NONE;
    private volatile Entry[] video = NONE;

    final EventLane applicationLane;
    final EventLane videoLane;

    EventDelivery(WeakReference<Handler> owner) {
        applicationLane = new EventLane(new LaneSink(owner, false));
        videoLane = new EventLane(new LaneSink(owner, true));
    }

    /* Both lanes, for the player's lifetime (start and shutdown). */
    EventLane[] lanes() {
        return new EventLane[] {applicationLane, videoLane};
    }

    void add(Handler.Listener listener, boolean isVideo) {
        Objects.requireNonNull(listener, "listener");
        synchronized (this) {
            Entry[] now = isVideo ? video : application;
            Entry[] next = Arrays.copyOf(now, now.length + 1);
            next[now.length] = new Entry(listener);
            if (isVideo) {
                video = next;
            } else {
                application = next;
            }
        }
    }

    boolean hasVideoListeners() {
        return video.length > 0;
    }

    /** Removes the first registration of listener (of either lane). */
    synchronized void remove(Handler.Listener listener) {
        if (!removeFrom(listener, false)) {
            removeFrom(listener, true);
        }
    }

    private boolean removeFrom(Handler.Listener listener, boolean isVideo) {
        Entry[] now = isVideo ? video : application;
        for (int i = 0; i < now.length; i++) {
            if (Objects.equals(now[i].listener, listener)) {
                Entry[] next = new Entry[now.length - 1];
                System.arraycopy(now, 0, next, 0, i);
                System.arraycopy(now, i + 1, next, i, now.length - i - 1);
                if (isVideo) {
                    video = next;
                } else {
                    application = next;
                }
                return true;
            }
        }
        return false;
    }

    /** Queues an event for every listener; never throws, never blocks on a listener. */
    void post(int kind, int a, int b, long x, Object p, Object q) {
        applicationLane.post(kind, a, b, x, p, q);
        if (video.length > 0 && videoLane.isRunning()) {
            videoLane.post(kind, a, b, x, p, q);
        }
    }

    /* On a lane's thread: calls the lane's listeners (the application lane
     * also the components' while the video lane has no thread). */
    void dispatch(Handler player, boolean videoLaneCalling, int kind, int a, int b, long x, Object p, Object q) {
        if (videoLaneCalling) {
            callAll(video, player, kind, a, b, x, p, q);
            return;
        }
        callAll(application, player, kind, a, b, x, p, q);
        if (!videoLane.isRunning()) {
            callAll(video, player, kind, a, b, x, p, q);
        }
    }

    private static void callAll(Entry[] entries, Handler player, int kind, int a, int b, long x, Object p, Object q) {
        for (Entry e : entries) {
            try {
                call(e.listener, player, kind, a, b, x, p, q);
            } catch (Throwable failure) {
                report(e, kind, failure);
            }
        }
    }

    private static void call(Handler.Listener l, Handler player, int kind, int a, int b, long x, Object p, Object q) {
        switch (kind) {
            case EventLane.SIZE:
                l.sizeChanged(player, a, b);
                break;
            case EventLane.FRAME:
                l.frameUpdated(player);
                break;
            case EventLane.PROGRESS:
                l.bufferProgress(player, x);
                break;
            case EventLane.END:
                l.endOfMedia(player);
                break;
            case EventLane.STATE:
                l.stateChanged(player, (Handler.State) p);
                break;
            case EventLane.ERROR:
                l.error(player, (String) p, (String) q);
                break;
            case EventLane.INFO:
                l.mediaInfoChanged(player, (MediaInfo) p);
                break;
            default:
                break;
        }
    }

    /* Once per listener and kind, to the thread's uncaught exception handler
     * (by default: the stack trace on standard error). */
    private static void report(Entry e, int kind, Throwable failure) {
        if (!e.firstFailure(kind)) {
            return;
        }
        try {
            Thread t = Thread.currentThread();
            t.getUncaughtExceptionHandler().uncaughtException(t, failure);
        } catch (Throwable notReported) {
            // no heap to report with: try again at the next failure
            e.forgetFailure(kind);
        }
    }

    /* What a lane's thread calls: finds the player (gone: nothing to tell). */
    private static final class LaneSink implements EventLane.Sink {
        private final WeakReference<Handler> owner;
        private final boolean isVideo;

        LaneSink(WeakReference<Handler> owner, boolean isVideo) {
            this.owner = owner;
            this.isVideo = isVideo;
        }

        @Override
        public void deliver(int kind, int a, int b, long x, Object p, Object q) {
            Handler player = owner.get();
            if (player != null) {
                player.events().dispatch(player, isVideo, kind, a, b, x, p, q);
            }
        }
    }
}
