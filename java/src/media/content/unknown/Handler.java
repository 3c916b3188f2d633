package media.content.unknown;

import com.vexa.media.format.MediaFormat;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.lang.ref.WeakReference;
import java.nio.ByteBuffer;

/**
 * One media player of the native library {@code libtesselplugin.so}.
 *
 * <p>Use: {@link #create()}, {@link #addListener}, {@link #open(String)}
 * (which also starts the player's main-loop thread), {@link #start()},
 * {@link #stop()}, {@link #seek(long)} and the other controls, and last
 * {@link #close()}. Times are nanoseconds.
 *
 * <p>State: {@link #getState()} tells where the player is ({@link State});
 * it never blocks. A player starts {@link State#NEW}; {@link #open} makes it
 * {@link State#OPENING}, and the media then either prerolls
 * ({@link State#PAUSED}: first frame decoded, size and {@link MediaInfo}
 * known) or fails ({@link Listener#error}, then {@link State#FAILED}).
 * {@link #start()} plays ({@link State#PLAYING}), the end of the media gives
 * {@link Listener#endOfMedia} and {@link State#ENDED}, {@link #close()}
 * {@link State#CLOSED}.
 *
 * <p>Events: the library calls this class back (size changes from a
 * GStreamer streaming thread, the other events from the player's main-loop
 * thread, {@code tessel-loop-N}; errors found by {@link #open} itself on the
 * opening thread). Those call-backs never block on application code: each
 * event is handed to this player's own event thread,
 * {@code tessel-events-N}, which calls the {@link Listener}s in the order
 * things happened, each in its own try/catch (see {@link #addListener}). Every
 * event comes once; frame updates that arrive while one is still waiting
 * are merged into it. The video components listen on a thread of their own,
 * so that an application listener that blocks does not stop the picture.
 * Update a user interface from a listener through its own thread (for
 * Swing, {@code SwingUtilities.invokeLater}).
 *
 * <p>Release: {@link #close()} releases the player at once. A player that
 * becomes unreachable without a close is closed by a cleaner after the
 * garbage collector found it; its threads end then.
 *
 * <p>Calls that never wait for the pipeline: {@link #getState()},
 * {@link #getMediaTime()}, {@link #getDuration()}, {@link #seek(long)},
 * {@link #setRate}, {@link #stop()} and {@link #getMediaInfo()} return at
 * once, also while the pipeline prerolls, is stuck or has failed; without
 * media (NEW, FAILED, CLOSED) they answer without asking the library. Only
 * {@link #start()} waits, right after an open, for the main loop to come up
 * (at most about 10 s), and {@link #close()} and an {@link #open} that
 * replaces media, for the main-loop thread to end (at most about 10 s).
 *
 * <p>Frames: {@link #snapshot()} gives the whole current picture. The
 * library's frame layout is INT_SRGB, one 32-bit word 0xFFRRGGBB per pixel
 * in native byte order (little-endian: bytes B, G, R, 0xFF), rows packed;
 * {@link #readFrame(byte[])} and {@link #copyFrameRGB()} are raw views of
 * those words for code written against that layout, not RGB pictures.
 *
 * <p>Frame lifetime: {@link #nativeGetFrame} hands out a direct buffer over
 * the native pixel store, which every later frame rewrites in place. The
 * library counts the store for each such buffer and frees it only once the
 * collector has taken every buffer over it, so a buffer stays readable
 * after a size change and after the close, whichever thread closes (it then
 * shows the last frame). This class keeps its view to itself, drops it on
 * every size change and at the close (so that the store can go), and gives
 * applications copies ({@link #readFrame(byte[])}, {@link #copyFrameRGB()}).
 */
public final class Handler implements AutoCloseable {

    /** Where a player is. */
    public enum State {
        /** Made, no media opened yet. */
        NEW,
        /** {@link #open} accepted the media; it is being prerolled. */
        OPENING,
        /** Prerolled (first frame, size and media information known), or stopped. */
        PAUSED,
        /** Playing: the pipeline reached its playing state after {@link #start()}. */
        PLAYING,
        /** Played to the end; {@link #start()} plays again from the beginning. */
        ENDED,
        /** The media could not be played; {@link Listener#error} said why. Open other media or close. */
        FAILED,
        /** Closed; the player cannot be used any more. */
        CLOSED
    }

    /**
     * Receives a player's events, on the player's event thread, one at a
     * time and in the order things happened.
     */
    public interface Listener {
        /**
         * The decoded picture's size: once for each media, before the
         * {@link #frameUpdated} of its first frame, and then whenever the
         * size changes mid-stream (not on every seek). The default does
         * nothing.
         *
         * @param player the player whose video it is
         * @param width the picture's width in pixels
         * @param height the picture's height in pixels
         */
        default void sizeChanged(Handler player, int width, int height) {}

        /**
         * A new frame is ready: {@link Handler#snapshot()} and
         * {@link Handler#readFrame(byte[])} now give it (or a later one).
         * Updates that arrive while one still waits for this thread are
         * merged into it, so a slow listener sees fewer calls, never a
         * backlog. The default does nothing.
         *
         * @param player the player whose frame it is
         */
        default void frameUpdated(Handler player) {}

        /**
         * The pipeline is buffering (network media); while it is below
         * 100 %, a playing pipeline is paused, and it resumes by itself
         * without a state event. The default does nothing.
         *
         * @param player the player that buffers
         * @param amount minus the pipeline's buffer duration in nanoseconds
         *     times the percentage buffered over 100; the library leaves that
         *     duration at its default (none), so the amount is 0
         */
        default void bufferProgress(Handler player, long amount) {}

        /**
         * The media played to its end: once per play-through (a seek or
         * {@link Handler#start()} begins the next), followed by
         * {@code stateChanged(ENDED)}. The default does nothing.
         *
         * @param player the player that reached the end
         */
        default void endOfMedia(Handler player) {}

        /**
         * The player's state changed; each state comes once per change, in
         * order, after the events that led to it (for example
         * {@code mediaInfoChanged} before {@code PAUSED} on open, {@code error}
         * before {@code FAILED}). {@code CLOSED} is the last event. The
         * default does nothing.
         *
         * @param player the player whose state changed
         * @param state the new state, the one {@link Handler#getState()} now
         *     gives (unless it changed again meanwhile)
         */
        default void stateChanged(Handler player, State state) {}

        /**
         * The media cannot be played. Comes once per opened media and is
         * followed by {@code stateChanged(FAILED)}. The default does nothing.
         *
         * @param player the player that failed
         * @param message the media framework's human-readable text (or this
         *     class's, for a missing file, a malformed URI or a thread that
         *     could not be made)
         * @param detail the media framework's debug text, or null
         */
        default void error(Handler player, String message, String detail) {}

        /**
         * New media information: before {@code stateChanged(PAUSED)} on open,
         * and later when tags or the duration arrive or a track changes;
         * only when it differs from the last. The default does nothing.
         *
         * @param player the player whose media it is
         * @param info the information, also given by
         *     {@link Handler#getMediaInfo()} from now on
         */
        default void mediaInfoChanged(Handler player, MediaInfo info) {}
    }

    static {
        NativeLibrary.load();
        nativeInit();
    }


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

    /* The pipeline states the library reports (GStreamer's numbers). */
    private static final int PIPELINE_PAUSED = 3;
    private static final int PIPELINE_PLAYING = 4;

    /* The native player, its threads and their lifetime (refers to this
     * Handler only weakly, so that a forgotten Handler is reclaimed). */
    private final NativePlayer nativePlayer;
    /* The listeners and the lanes that call them. */
    private final EventDelivery events;

    /* The cached direct view of the pixel store, and whether views may be
     * taken (not while the native player is being closed); frameLock. Taken
     * after the lifecycle lock. */
    private final Object frameLock = new Object();
    private ByteBuffer frameView;
    private boolean viewsAllowed = true;

    /* Mute set through GSTGainControl, applied again to each new native
     * player; null while never set. */
    volatile Boolean muteWanted;

    /* Settings that hold from one media to the next: set by the public
     * setters on any thread, applied to each new native player by open()
     * (level, looping, stop time) and once it prerolled (rate, audio track;
     * applyMediaSettings on the main-loop thread). */
    volatile float levelWanted = 1f;
    private volatile float rateWanted = 1f;
    private volatile boolean looping;
    private volatile long stopTimeNanos = -1;
    private volatile int audioTrackWanted = -1;
    /* Set by open(), cleared by the first preroll that applies the settings. */
    private volatile boolean settingsPending;
    /* True once the current media delivered a frame; false from open(),
     * a failure and close() until then: snapshot() gives no old picture. */
    private volatile boolean pictureShown;
    /* The size last given to sizeChanged (width << 32 | height), -1 from
     * open() until the media's first; written by the streaming thread that
     * announces sizes and by open(). */
    private volatile long sizeAnnounced = -1;

    /* The player's state and media information. Written by the library's
     * threads (call-backs) and by open and close; never held across a native
     * call, so that a call-back never waits for a Java thread inside the
     * library. Events are posted while it is held, which keeps their order;
     * posting never blocks and never throws. */
    private final Object stateLock = new Object();
    private State state = State.NEW;
    private MediaInfo mediaInfo;

    private Handler() {
        WeakReference<Handler> self = new WeakReference<>(this);
        events = new EventDelivery(self);
        nativePlayer = NativePlayer.create(this, self, events.lanes());
        if (nativePlayer == null) {
            throw new IllegalStateException("the native player could not be created");
        }
    }

    /**
     * Makes a new player, in state {@link State#NEW}. A player that becomes
     * unreachable without {@link #close()} is closed by a cleaner some time
     * after the garbage collector finds it (its threads, descriptors and
     * native memory then return); {@link #close()} releases them at once.
     * Any thread; the first call loads the library.
     *
     * @return the new player, never null
     * @throws IllegalStateException when the library could not make a native
     *         player, or the JVM could make no thread to close forgotten players
     */
    public static Handler create() {
        return new Handler();
    }

    /**
     * Sets the native log's threshold for every player: lines of this level
     * and more severe are written. Takes effect at once; any thread. The
     * first call loads the library.
     *
     * @param level CRITICAL 0, ERROR 1, WARNING 2, DEBUG1 4, DEBUG2 5,
     *     DEBUG3 6, TRACE1 7 (3, the initial value, writes CRITICAL to
     *     WARNING); below 0 nothing is written
     */
    public static void setLoggingLevel(int level) {
        nativeSetLoggingLevel(level);
    }

    /**
     * Whether the library can render video. It converts and delivers the
     * frames itself, so this is always true. Any thread.
     *
     * @return true
     */
    public static boolean isRenderable() {
        return nativeIsRenderable() != 0;
    }

    int handle() {
        return nativePlayer.handle();
    }

    EventDelivery events() {
        return events;
    }

    /* The component whose native window shows the video from the next open
     * on, or null (frames go to Java); set by GSTVideoComponentNative. */
    volatile GSTVideoComponentNative windowOutput;

    /**
     * Adds a listener; its calls begin with the next event. Listeners run
     * on the player's event thread in the order they were added, each in
     * its own try/catch: a listener that throws does not keep the event from
     * the others, and its failure is passed once per listener and kind of
     * event to the event thread's uncaught exception handler (by default:
     * printed on standard error). A listener added twice is called twice.
     * Any thread.
     *
     * @param listener the listener
     * @throws NullPointerException when listener is null
     */
    public void addListener(Listener listener) {
        events.add(listener, false);
    }

    /**
     * Removes the first registration of a listener; nothing happens when it
     * is not registered (or null). Any thread; an event already being
     * delivered may still reach it.
     *
     * @param listener the listener to remove
     */
    public void removeListener(Listener listener) {
        events.remove(listener);
    }

    /* A video component's listener: called on a lane of its own, so that an
     * application listener that blocks or throws never holds up the picture. */
    void addVideoListener(Listener listener) {
        events.add(listener, true);
        nativePlayer.startVideoLane();
    }

    /**
     * Opens a URI or a file path and prerolls it. Returns false for what is
     * known at once, each with an {@link Listener#error} event and then
     * {@link State#FAILED}: a malformed URI, a missing local file, a native
     * player that could not be made, or no thread for the player's events
     * or main loop (the JVM is out of threads; these events then come on the
     * calling thread). False without events for a closed player. Otherwise
     * true, and the player then reaches {@link State#PAUSED} or reports an
     * error and {@link State#FAILED}. Playback begins with {@link #start()}.
     * Never throws.
     *
     * <p>Called again, it replaces the media: the old media is closed, the
     * listeners and attached components stay and see the new media's events
     * (a size change, frames).
     *
     * <p>Any thread, a listener included. Events that follow:
     * {@code stateChanged(OPENING)}, then {@code sizeChanged} (with video),
     * {@code mediaInfoChanged} and {@code stateChanged(PAUSED)}, or
     * {@code error} and {@code stateChanged(FAILED)}. Replacing media waits
     * (at most about 10 s) for the old media's main-loop thread to end.
     *
     * @param uriOrPath a URI or a path of a local file
     * @return whether the media was handed to the library
     */
    public boolean open(String uriOrPath) {
        synchronized (nativePlayer.lifecycle) {
            if (nativePlayer.closedLocked()) {
                return false;
            }
            boolean fresh = true;
            if (nativePlayer.openedLocked()) {
                synchronized (frameLock) {
                    viewsAllowed = false;
                    frameView = null;
                }
                fresh = nativePlayer.replaceLocked();
                synchronized (frameLock) {
                    viewsAllowed = fresh;
                }
            }
            pictureShown = false;
            sizeAnnounced = -1;
            synchronized (stateLock) {
                mediaInfo = null;
                setState(State.OPENING);
            }
            if (!fresh) {
                return failOpen("The native player could not be made again");
            }
            if (!nativePlayer.startLanesLocked(events.hasVideoListeners())) {
                return failOpen("No thread could be made for the player's events");
            }
            String[] problem = new String[1];
            String uri = MediaUri.toUri(uriOrPath, problem);
            if (uri == null) {
                return failOpen(problem[0]);
            }
            int handle = nativePlayer.handle();
            Boolean mute = muteWanted;
            if (mute != null) {
                new GSTGainControl(this).nativeSetMute(handle, mute);
            }
            nativeSetLooping(handle, looping);
            nativeSetStopTime(handle, stopTimeNanos);
            settingsPending = true;
            GSTVideoComponentNative window = windowOutput;
            if (window != null) {
                window.beforeOpen(handle);
            }
            if (nativeOpen(handle, uri) == 0) {
                return failOpen("Cannot open " + uri);
            }
            new GSTGainControl(this).nativeSetLevel(handle, levelWanted);
            if (!nativePlayer.startLoopLocked()) {
                return failOpen("No thread could be made for the player's main loop");
            }
            return true;
        }
    }

    /* Caller holds the lifecycle lock. Reports the error and FAILED, on the
     * calling thread when the player has no event thread. */
    private boolean failOpen(String message) {
        onError(message, null);
        events.applicationLane.deliverHere();
        events.videoLane.deliverHere();
        return false;
    }

    /* Media is open: the native player has a pipeline to ask. NEW, FAILED
     * and CLOSED players are answered here, without a native call (whose
     * engine would log the missing pipeline as an error). */
    private boolean hasMedia() {
        State now = getState();
        return now != State.NEW && now != State.FAILED && now != State.CLOSED;
    }

    /**
     * Plays. Does not wait for a preroll still in progress (a network source
     * that has not answered yet): playback begins once it is done, and
     * {@code stateChanged(PLAYING)} follows then. Right after an open it
     * waits for the player's main loop to come up (at most 10 s). At the end
     * of the media it plays again from the beginning. Any thread.
     *
     * @return true when playback was asked for; false when no media is
     *         open, the media failed, or the pipeline refused
     */
    public boolean start() {
        if (!hasMedia() || !nativePlayer.awaitLoop()) {
            return false;
        }
        State now = getState();
        if (now == State.FAILED || now == State.CLOSED || now == State.NEW) {
            return false;
        }
        int handle = nativePlayer.handle();
        if (now == State.ENDED) {
            nativeSetMediaTime(handle, 0);
        }
        return nativeStart(handle) != 0;
    }

    /**
     * Where the player is. Never blocks; any thread.
     *
     * @return the current state, never null
     */
    public State getState() {
        synchronized (stateLock) {
            return state;
        }
    }

    /**
     * The latest media information, the one the last
     * {@code mediaInfoChanged} carried. Never blocks; any thread.
     *
     * @return the information, or null from {@link #open} until the media
     *     prerolled (so also after media that failed before that); it stays
     *     set after a close
     */
    public MediaInfo getMediaInfo() {
        synchronized (stateLock) {
            return mediaInfo;
        }
    }

    /**
     * Plays audio stream index (0 to audioTracks() - 1). The choice holds
     * for the following media that have such a stream. Any thread;
     * {@code mediaInfoChanged} may follow.
     *
     * @param index the audio stream, counting from 0
     * @return true when switched; false when there is no such stream or no
     *         media
     */
    public boolean setAudioTrack(int index) {
        if (!hasMedia()) {
            return false;
        }
        boolean changed = afterTrackChange(nativeSetAudioTrack(nativePlayer.handle(), index) != 0);
        if (changed) {
            audioTrackWanted = index;
        }
        return changed;
    }

    /**
     * Shows subtitle stream index (0 to subtitleTracks() - 1) drawn into the
     * video frames; -1 turns subtitles off. Any thread;
     * {@code mediaInfoChanged} may follow.
     *
     * @param index the stream's index, or -1
     * @return false when there is no such stream or no media
     */
    public boolean setSubtitleTrack(int index) {
        return hasMedia() && afterTrackChange(nativeSetSubtitleTrack(nativePlayer.handle(), index) != 0);
    }

    /**
     * Adds an external subtitle file (a path or a file: URI) to the open
     * media and shows it; null removes it. The media is reloaded at its
     * position. Subtitles from the network are refused. Any thread; does not
     * wait for the reload. The reload prerolls again: {@code sizeChanged},
     * frames and {@code mediaInfoChanged} follow, and a playing player may
     * pass through {@code stateChanged(PAUSED)} back to {@code PLAYING}.
     *
     * @param uriOrPath a local subtitle file, as a path or a file: URI, or null
     * @return true when the subtitles were set (or removed); false for a
     *         network URI, a missing file or a failed player
     */
    public boolean setSubtitleUri(String uriOrPath) {
        String uri = null;
        if (uriOrPath != null) {
            String[] problem = new String[1];
            uri = MediaUri.toUri(uriOrPath, problem);
            if (uri == null) {
                return false;
            }
        }
        return hasMedia() && afterTrackChange(nativeSetSubtitleUri(nativePlayer.handle(), uri) != 0);
    }

    private boolean afterTrackChange(boolean changed) {
        if (changed) {
            State now = getState();
            if (now != State.OPENING && now != State.NEW) {
                refreshMediaInfo();
            }
        }
        return changed;
    }

    /**
     * The whole current picture of the open media. Any thread.
     *
     * @return the picture (video width x height, {@code TYPE_INT_RGB}), or
     *         null before the media's first frame: also from a new
     *         {@link #open} until the new media's first frame, after a
     *         failure and after {@link #close()}
     */
    public BufferedImage snapshot() {
        // A native window's sink belongs to this media's native player, so
        // its last picture is never an old media's; it sends no frame events.
        if (!hasMedia() || (!pictureShown && windowOutput == null)) {
            return null;
        }
        int[] size = new int[2];
        int[] pixels = nativeSnapshot(nativePlayer.handle(), size);
        if (pixels == null || size[0] <= 0 || size[1] <= 0 || pixels.length != size[0] * size[1]) {
            return null;
        }
        BufferedImage image = new BufferedImage(size[0], size[1], BufferedImage.TYPE_INT_RGB);
        int[] data = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        System.arraycopy(pixels, 0, data, 0, pixels.length);
        return image;
    }

    /**
     * Moves the playback position to time (ns) with the given precision.
     * A time below 0 goes to 0, a time past the duration (when it is known)
     * to the end. A paused player stays paused and shows the frame there;
     * a playing one plays on from there. Several seeks in a row (a slider
     * being dragged) end on the last one's picture. Returns at once, from
     * any thread; the picture follows with {@link Listener#frameUpdated}.
     *
     * @param time the target in nanoseconds
     * @param mode {@link SeekMode#ACCURATE} (the picture and position of
     *             that very time) or {@link SeekMode#FAST} (the key frame
     *             before it, for scrubbing); null counts as ACCURATE
     * @return true when the seek was accepted; false without open media,
     *         after a failure, or when the media refused it (nothing moved)
     */
    public boolean seek(long time, SeekMode mode) {
        boolean keyUnit = mode == SeekMode.FAST;
        return hasMedia() && nativeSeekTo(nativePlayer.handle(), time, keyUnit) != 0;
    }

    /**
     * Makes the media play again from its start when it reaches its end (or
     * the stop time, see {@link #setStopTime}), for as long as looping is
     * on: {@link Listener#endOfMedia} is not delivered and the state stays
     * {@link State#PLAYING}. At the end the player seeks back to the start,
     * which leaves a short pause of the picture (a few frame intervals on a
     * local file). The setting holds for the following media too and may be
     * made before any media; any thread.
     *
     * @param loop true to loop, false to end at the end (the default)
     */
    public void setLooping(boolean loop) {
        looping = loop;
        if (hasMedia()) {
            nativeSetLooping(nativePlayer.handle(), loop);
        }
    }

    /**
     * Whether the player loops; see {@link #setLooping}. Any thread; never
     * blocks.
     *
     * @return the setting last made, false by default
     */
    public boolean isLooping() {
        return looping;
    }

    /**
     * Ends playback at a time of the media instead of its end: at that time
     * the player gives {@link Listener#endOfMedia} and {@link State#ENDED}
     * (or, when looping, plays again from the start). Applies at once to
     * the open media (with a seek to the current position, so a short
     * flush) and holds for the following media; any thread.
     *
     * @param stopNanos the stop time in nanoseconds, or -1 (any negative
     *                  value) to play to the end of the media
     * @return true when set; false when the open media refused the seek
     *         that applies it (it still holds for the next seek and media)
     */
    public boolean setStopTime(long stopNanos) {
        long stop = stopNanos < 0 ? -1 : stopNanos;
        stopTimeNanos = stop;
        return !hasMedia() || nativeSetStopTime(nativePlayer.handle(), stop) != 0;
    }

    /**
     * The stop time set with {@link #setStopTime}. Any thread; never blocks.
     *
     * @return the stop time in nanoseconds, or -1 when playback goes to the
     *         end of the media
     */
    public long getStopTime() {
        return stopTimeNanos;
    }

    /**
     * While paused, shows the next video frame: the position moves on by
     * one frame duration and {@link Listener#frameUpdated} follows. Returns
     * at once, from any thread; call it again after that frame arrived to
     * step further.
     *
     * @return true when the step was started; false when the player is not
     *         paused on prerolled media (playing, opening, failed, closed)
     */
    public boolean stepFrame() {
        if (getState() != State.PAUSED) {
            return false;
        }
        return nativeStepFrame(nativePlayer.handle()) != 0;
    }

    /**
     * The playback rate set last with {@link #setRate} (a rate of 0, which
     * pauses, is not kept): it holds for the following media. Any thread;
     * never blocks.
     *
     * @return the rate, 1 for normal speed
     */
    public float getRate() {
        return rateWanted;
    }

    /* Main-loop thread, once the media prerolled: the settings that need a
     * prerolled pipeline (a rate, a track of the media). */
    private void applyMediaSettings() {
        int handle = nativePlayer.handle();
        float rate = rateWanted;
        if (rate != 1f) {
            nativeSetRate(handle, rate, 0);
        }
        int track = audioTrackWanted;
        MediaInfo info = getMediaInfo();
        if (track > 0 && info != null && track < info.audioTracks()) {
            nativeSetAudioTrack(handle, track);
        }
    }

    /**
     * Pauses, keeping the position; {@code stateChanged(PAUSED)} follows.
     * Never waits; any thread.
     *
     * @return false without media or when the pipeline refused
     */
    public boolean stop() {
        return hasMedia() && nativeStop(nativePlayer.handle()) != 0;
    }

    /**
     * Moves the playback position to time (ns). A time below 0 goes to 0, a
     * time past the duration (when it is known) to the end. A paused player
     * stays paused and shows the frame there. Media that cannot seek (see
     * {@link MediaInfo#seekable()}) refuse: false, and playback goes on.
     * The seek is {@link SeekMode#ACCURATE}: see {@link #seek(long, SeekMode)}.
     * Any thread; does not wait for the pipeline.
     *
     * @param time the position to go to, in nanoseconds
     * @return true when the seek was sent; false when no media is open, the
     *         media failed or cannot seek
     */
    public boolean seek(long time) {
        return seek(time, SeekMode.ACCURATE);
    }

    /**
     * Changes the rate (1 is normal speed; 0 pauses). NaN, infinite and
     * negative rates are refused (false, nothing changes). position is only
     * logged: the change starts from the current position. A rate above 0
     * holds for the following media (see {@link #getRate()}), also when set
     * before any media. Any thread.
     *
     * @param rate the playback rate, 1 for normal speed
     * @param position ignored (logged)
     * @return true when the media took the rate; false without media or for
     *         a refused rate
     */
    public boolean setRate(float rate, long position) {
        boolean accepted = hasMedia() && nativeSetRate(nativePlayer.handle(), rate, position) != 0;
        if (rate > 0 && !Float.isInfinite(rate)) {
            rateWanted = rate;
        }
        return accepted;
    }

    /**
     * The playback position in ns, or -1 when unknown. Without media
     * ({@link State#NEW}, {@link State#FAILED}, {@link State#CLOSED}) -1,
     * answered without asking the library. Never blocks; any thread.
     *
     * @return the position in nanoseconds, or -1
     */
    public long getMediaTime() {
        return hasMedia() ? nativeGetMediaTime(nativePlayer.handle()) : -1;
    }

    /**
     * The duration of the media. Without media ({@link State#NEW},
     * {@link State#FAILED}, {@link State#CLOSED}) -1, answered without
     * asking the library. Any thread; never blocks.
     *
     * @return the duration in nanoseconds, or -1 when unknown or without
     *         media (as {@link MediaInfo#durationNanos()})
     */
    public long getDuration() {
        long duration = hasMedia() ? nativeGetDuration(nativePlayer.handle()) : -1;
        return duration > 0 ? duration : -1;
    }

    /**
     * Sets the position a rate change ({@link #setRate}) starts from when the
     * player knows no position, neither from the pipeline nor a remembered
     * one (0 until set); seeks do not use it. Kept for the current media
     * only: a later {@link #open} starts again from 0. Nothing happens after
     * {@link #close()}. Never waits; any thread.
     *
     * @param start the position in nanoseconds
     */
    public void setStartTime(long start) {
        nativeSetStartTime(nativePlayer.handle(), start);
    }

    /**
     * Accepted and ignored by the library (the pipeline finds the duration
     * itself). Any thread.
     *
     * @param duration the media's duration in nanoseconds (ignored)
     * @return true until the player is closed, then false
     */
    public boolean setMediaBytesDuration(long duration) {
        return nativeSetMediaBytesDuration(nativePlayer.handle(), duration) != 0;
    }

    /**
     * Accepted and ignored by the library: audio keeps its balance. Any
     * thread.
     *
     * @param balance the balance (ignored)
     */
    public void setBalance(float balance) {
        nativeSetBalance(nativePlayer.handle(), balance);
    }

    /**
     * Hands the library a description of the media: it copies the fields
     * that are not negative into the current native player's record (see
     * {@link MediaFormat}), which a new {@link #open} starts again empty.
     * Playback does not depend on it. Any thread; calls are made one at a
     * time. After {@link #close()} nothing is copied (a CRITICAL log line).
     *
     * @param format the description; null copies nothing
     */
    public synchronized void setMediaFormat(MediaFormat format) {
        nativeSetMediaFormat(nativePlayer.handle(), format);
    }

    /**
     * Copies the raw frame bytes the library exposes into dst: the first
     * width * height * 3 bytes of the INT_SRGB words (see the class comment),
     * that is three quarters of the picture's words, not an RGB picture (use
     * {@link #snapshot()} for that). Any thread.
     *
     * @param dst where the bytes go (as many as fit)
     * @return the number of bytes copied, or -1 when there is no frame or no
     *         media
     */
    public int readFrame(byte[] dst) {
        if (!hasMedia()) {
            return -1;
        }
        synchronized (frameLock) {
            if (frameView == null) {
                if (!viewsAllowed) {
                    return -1;
                }
                frameView = nativeGetFrame(nativePlayer.handle());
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

    /**
     * A copy of the same raw bytes as {@link #readFrame(byte[])} (width *
     * height * 3 bytes of INT_SRGB words, not an RGB picture). Any thread.
     *
     * @return the bytes, or null when there is no frame or no media
     */
    public byte[] copyFrameRGB() {
        return hasMedia() ? nativeGetFrame_RGB(nativePlayer.handle()) : null;
    }

    /* Paints the framebuffer for a paint target; see GSTVideoComponentAWT. */
    void paintFrame(int target, int srcOrigin, int srcWidth, int srcHeight,
                    int dstX, int dstY, int dstWidth, int dstHeight) {
        nativePaintFrame(nativePlayer.handle(), target, srcOrigin, srcWidth, srcHeight, dstX, dstY, dstWidth,
            dstHeight);
    }

    /**
     * Stops the main loop, closes and releases the native player, and ends
     * the player's threads once they delivered the last events (ending with
     * {@code stateChanged(CLOSED)}; on the calling thread for a player that
     * never got an event thread). The handle is dead afterwards; later calls
     * fail harmlessly. This is the way to release a player at once: one
     * that is merely forgotten is closed only after the garbage collector
     * found it unreachable. Any thread, a listener included; waits at most
     * about 10 s for the main-loop thread to end.
     */
    @Override
    public void close() {
        closePlayer();
    }

    /**
     * {@link #close()}, telling whether the pipeline was shut down cleanly.
     * Any thread, a listener included; {@code stateChanged(CLOSED)} follows
     * unless the player was closed already.
     *
     * @return true when the library closed the pipeline cleanly; false when
     *         it did not, or the player was closed already
     */
    public boolean closePlayer() {
        pictureShown = false;
        synchronized (frameLock) {
            viewsAllowed = false;
            frameView = null;
        }
        Boolean ok = nativePlayer.closeNative();
        if (ok == null) {
            return false;
        }
        synchronized (stateLock) {
            setState(State.CLOSED);
        }
        nativePlayer.finish();
        events.applicationLane.deliverHere();
        events.videoLane.deliverHere();
        return ok;
    }

    /* Opened and not closed: the library knows the player's media. */
    boolean isOpen() {
        return nativePlayer.isOpen();
    }

    /**
     * Whether {@link #close()} (or {@link #closePlayer()}) was called; true
     * from the moment a close begins. Any thread.
     *
     * @return true once the player is closed or closing
     */
    public boolean isClosed() {
        return nativePlayer.isClosed();
    }

    /* Caller holds stateLock. Posts stateChanged when the state changes. */
    private void setState(State next) {
        if (state == next || state == State.CLOSED) {
            return;
        }
        state = next;
        stateLock.notifyAll();
        events.post(EventLane.STATE, 0, 0, 0, next, null);
    }

    /* Fetches the media information from the library (any thread, no lock
     * held) and posts it when it differs from the last one. */
    private void refreshMediaInfo() {
        MediaInfo info = MediaInfo.fromPairs(nativeGetMediaInfo(nativePlayer.handle()));
        synchronized (stateLock) {
            if (state == State.CLOSED || info.equals(mediaInfo)) {
                return;
            }
            mediaInfo = info;
            events.post(EventLane.INFO, 0, 0, 0, info, null);
        }
    }

    private void onPipelineState(int pipelineState) {
        State next = pipelineState == PIPELINE_PLAYING ? State.PLAYING
            : pipelineState == PIPELINE_PAUSED ? State.PAUSED : null;
        if (next == null) {
            return;
        }
        State now = getState();
        if (now == State.NEW || now == State.FAILED || now == State.CLOSED) {
            return;
        }
        // Settled: the information is complete (and comes before PAUSED on
        // open; after a reload, for new subtitles, it may have changed).
        try {
            refreshMediaInfo();
        } catch (Throwable noHeap) {
            // the information follows with the next change; the state must not wait for it
        }
        if (next == State.PAUSED && settingsPending) {
            settingsPending = false;
            applyMediaSettings();
        }
        synchronized (stateLock) {
            if (state != State.FAILED && state != State.CLOSED) {
                setState(next);
            }
        }
    }

    private void onError(String message, String detail) {
        synchronized (stateLock) {
            if (state == State.FAILED || state == State.CLOSED) {
                return;
            }
            pictureShown = false;
            events.post(EventLane.ERROR, 0, 0, 0, message, detail);
            setState(State.FAILED);
        }
    }

    private void onMediaInfoChanged() {
        State now = getState();
        // While opening, the information is fetched once the media prerolled.
        if (now != State.OPENING && now != State.NEW && now != State.CLOSED) {
            refreshMediaInfo();
        }
    }

    private void onSizeChange(int width, int height) {
        synchronized (frameLock) {
            frameView = null;
        }
        // The library announces the size on every preroll (each seek while
        // paused); listeners hear it once per media and when it changes.
        long size = (long) width << 32 | (height & 0xFFFFFFFFL);
        if (sizeAnnounced == size) {
            return;
        }
        sizeAnnounced = size;
        events.post(EventLane.SIZE, width, height, 0, null, null);
    }

    private void onEndOfMedia() {
        synchronized (stateLock) {
            if (state == State.FAILED || state == State.CLOSED) {
                return;
            }
            events.post(EventLane.END, 0, 0, 0, null, null);
            setState(State.ENDED);
        }
    }

    /* Call-backs from the library. They must never throw back into it, and
     * allocate nothing on the way to the player's lanes (they must work
     * while the Java heap is full). */

    static void sendSizeChange(int handle, int width, int height) {
        try {
            observe("sendSizeChange", handle, width, height);
            Handler player = NativePlayer.ownerOf(handle);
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
            Handler player = NativePlayer.ownerOf(handle);
            if (player != null) {
                player.pictureShown = true;
                player.events.post(EventLane.FRAME, 0, 0, 0, null, null);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void sendBufferProgress(int handle, long amount) {
        try {
            observe("sendBufferProgress", handle, amount, 0);
            Handler player = NativePlayer.ownerOf(handle);
            if (player != null) {
                player.events.post(EventLane.PROGRESS, 0, 0, amount, null, null);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void sendEndOfMedia(int handle) {
        try {
            observe("sendEndOfMedia", handle, 0, 0);
            Handler player = NativePlayer.ownerOf(handle);
            if (player != null) {
                player.onEndOfMedia();
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void sendStateChange(int handle, int pipelineState) {
        try {
            observe("sendStateChange", handle, pipelineState, 0);
            Handler player = NativePlayer.ownerOf(handle);
            if (player != null) {
                player.onPipelineState(pipelineState);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void sendError(int handle, String message, String detail) {
        try {
            observe("sendError", handle, 0, 0);
            Handler player = NativePlayer.ownerOf(handle);
            if (player != null) {
                player.onError(message, detail);
            }
        } catch (Throwable ignored) {
            // nothing may reach the native caller
        }
    }

    static void sendMediaInfoChanged(int handle) {
        try {
            observe("sendMediaInfoChanged", handle, 0, 0);
            Handler player = NativePlayer.ownerOf(handle);
            if (player != null) {
                player.onMediaInfoChanged();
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
     * bytes), or null. It stays readable for as long as it is reachable,
     * also after the player's close; the store is freed once the collector
     * has taken every buffer over it.
     */
    static native ByteBuffer nativeGetFrame(int handle);

    /* Bound by the library in nativeInit (the names hold an underscore). */
    static native byte[] nativeGetFrame_RGB(int handle);

    static native int[] nativeGetFrame_sRGB(int handle);

    /** 1 while the player's main loop runs (a start is accepted only then). */
    static native int nativeIsMainLoopRunning(int handle);

    /** Names and values of the media information, alternating; tags are named "tag:NAME". */
    static native String[] nativeGetMediaInfo(int handle);

    /** The current frame's words (0xFFRRGGBB), width * height of them, or null; size receives width and height. */
    static native int[] nativeSnapshot(int handle, int[] size);

    static native int nativeSetAudioTrack(int handle, int index);

    static native int nativeSetSubtitleTrack(int handle, int index);

    /** uri null removes the external subtitles. */
    static native int nativeSetSubtitleUri(int handle, String uri);

    static native void nativePaintFrame(int handle, int p1, int p2, int p3, int p4,
                                        int p5, int p6, int p7, int p8);

    /** A seek to time (ns): keyUnit true lands on the key frame before it, false on the time itself. */
    static native int nativeSeekTo(int handle, long time, boolean keyUnit);

    /** 1: the end (or the stop time) plays the media again from its start; kept for the next open. */
    static native int nativeSetLooping(int handle, boolean looping);

    /** Playback ends (or loops) at stop ns; -1 plays to the end. Kept for the next open. */
    static native int nativeSetStopTime(int handle, long stop);

    /** While paused: shows the next video frame. */
    static native int nativeStepFrame(int handle);
}
