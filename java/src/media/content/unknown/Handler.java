package media.content.unknown;

import com.vexa.media.format.MediaFormat;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.File;
import java.net.URI;
import java.net.URISyntaxException;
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
 * <p>State: {@link #getState()} tells where the player is ({@link State});
 * it never blocks. A player starts {@link State#NEW}; {@link #open} makes it
 * {@link State#OPENING}, and the media then either prerolls
 * ({@link State#PAUSED}: first frame decoded, size and {@link MediaInfo}
 * known) or fails ({@link Listener#error}, then {@link State#FAILED}).
 * {@link #start()} plays ({@link State#PLAYING}), the end of the media gives
 * {@link Listener#endOfMedia} and {@link State#ENDED}, {@link #close()}
 * {@link State#CLOSED}.
 *
 * <p>Events: the library calls the static methods below (size change from a
 * GStreamer streaming thread, the others from the main-loop thread). They
 * never block on application code: each event is handed to this player's own
 * event thread, which calls the {@link Listener}s in the order things
 * happened and catches whatever they throw. Every event comes once; frame
 * updates that arrive while one is still waiting are merged into it. Update
 * a user interface from a listener through its own thread (for Swing,
 * {@code SwingUtilities.invokeLater}).
 *
 * <p>Calls that never wait for the pipeline: {@link #getState()},
 * {@link #getMediaTime()}, {@link #getDuration()}, {@link #seek(long)},
 * {@link #setRate}, {@link #stop()} and {@link #getMediaInfo()} return at
 * once, also while the pipeline prerolls, is stuck or has failed. Only
 * {@link #start()} waits, for a preroll in progress (at most about 5 s).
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
        /* Once per media (its first size) and then only when the size changes. */
        default void sizeChanged(Handler player, int width, int height) {}

        default void frameUpdated(Handler player) {}

        /** amount is zero or negative (the library's buffering measure). */
        default void bufferProgress(Handler player, long amount) {}

        /** Once per play-through, followed by {@code stateChanged(ENDED)}. */
        default void endOfMedia(Handler player) {}

        default void stateChanged(Handler player, State state) {}

        /**
         * The media cannot be played. message is the media framework's
         * human-readable text (or this class's, for a missing file or a
         * malformed URI); detail its debug text, or null. Comes once per
         * opened media and is followed by {@code stateChanged(FAILED)}.
         */
        default void error(Handler player, String message, String detail) {}

        /** New media information: before {@code stateChanged(PAUSED)} on open, later when tags arrive. */
        default void mediaInfoChanged(Handler player, MediaInfo info) {}
    }

    static {
        loadLibrary();
        nativeInit();
    }

    /* From java.library.path, or else from beside the jar that holds this
     * class (an installed tree keeps the jars and the libraries together,
     * so that "java -jar" needs no library path). */
    private static void loadLibrary() {
        try {
            System.loadLibrary("tesselplugin");
        } catch (UnsatisfiedLinkError notOnPath) {
            File beside = null;
            try {
                File jar = new File(Handler.class.getProtectionDomain().getCodeSource().getLocation().toURI());
                beside = new File(jar.getParentFile(), System.mapLibraryName("tesselplugin"));
            } catch (RuntimeException | URISyntaxException e) {
                // no code source: only the library path could have had it
            }
            if (beside == null || !beside.isFile()) {
                throw notOnPath;
            }
            System.load(beside.getAbsolutePath());
        }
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

    /* The library refuses to start playback until the main loop runs. start()
     * waits this long at most for the loop thread to get there. */
    private static final long LOOP_START_WAIT_NANOS = TimeUnit.SECONDS.toNanos(10);

    /* The pipeline states the library reports (GStreamer's numbers). */
    private static final int PIPELINE_PAUSED = 3;
    private static final int PIPELINE_PLAYING = 4;

    /* The native player: a new one for every media after the first (open
     * replaces it), so that a media's close and release never overlap calls
     * on the next. Written under lifecycle; read by any thread. */
    private volatile int handle;
    private volatile CountDownLatch loopEntered = new CountDownLatch(1);
    private final CopyOnWriteArrayList<Listener> listeners = new CopyOnWriteArrayList<>();
    private final ThreadPoolExecutor events;
    private final AtomicBoolean framePending = new AtomicBoolean();
    /* Guards closed, opened and loopThread, and makes open and close one at
     * a time. Taken before frameLock; never taken by a call-back. */
    private final Object lifecycle = new Object();

    /* The cached direct view of the pixel store, and whether views may be
     * taken (not while the native player is being closed); frameLock. */
    private final Object frameLock = new Object();
    private ByteBuffer frameView;
    private boolean viewsAllowed = true;

    /* lifecycle */
    private boolean closed;
    private boolean opened;
    private Thread loopThread;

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
     * library. Events are posted while it is held, which keeps their order. */
    private final Object stateLock = new Object();
    private State state = State.NEW;
    private MediaInfo mediaInfo;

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
     * Opens a URI or a file path and prerolls it. Returns false only for what
     * is known at once (a closed player, a malformed URI, a missing local
     * file; the last two with an {@link Listener#error} event saying which);
     * otherwise true, and the player then reaches {@link State#PAUSED} or
     * reports an error and {@link State#FAILED}. Playback begins with
     * {@link #start()}.
     *
     * <p>Called again, it replaces the media: the old media is closed, the
     * listeners and attached components stay and see the new media's events
     * (a size change, frames).
     */
    public boolean open(String uriOrPath) {
        synchronized (lifecycle) {
            if (closed) {
                return false;
            }
            boolean fresh = !opened || replaceNativePlayer();
            pictureShown = false;
            sizeAnnounced = -1;
            synchronized (stateLock) {
                mediaInfo = null;
                setState(State.OPENING);
            }
            if (!fresh) {
                onError("The native player could not be made again", null);
                return false;
            }
            String[] problem = new String[1];
            String uri = toUri(uriOrPath, problem);
            if (uri == null) {
                onError(problem[0], null);
                return false;
            }
            Boolean mute = muteWanted;
            if (mute != null) {
                new GSTGainControl(this).nativeSetMute(handle, mute);
            }
            nativeSetLooping(handle, looping);
            nativeSetStopTime(handle, stopTimeNanos);
            settingsPending = true;
            if (nativeOpen(handle, uri) == 0) {
                onError("Cannot open " + uri, null);
                return false;
            }
            new GSTGainControl(this).nativeSetLevel(handle, levelWanted);
            opened = true;
            final int loopHandle = handle;
            final CountDownLatch entered = loopEntered;
            loopThread = new Thread(() -> {
                entered.countDown();
                nativeRunMainLoop(loopHandle);
            }, "tessel-loop-" + loopHandle);
            loopThread.setDaemon(true);
            loopThread.start();
            return true;
        }
    }

    /* Caller holds lifecycle. Closes the native player of the last media
     * (its call-backs end with it) and makes a new one under this Handler;
     * false when none could be made. */
    private boolean replaceNativePlayer() {
        synchronized (frameLock) {
            viewsAllowed = false;
            frameView = null;
        }
        int old = handle;
        Thread oldLoop = loopThread;
        nativeClose(old);
        if (oldLoop != null && oldLoop != Thread.currentThread()) {
            try {
                oldLoop.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        loopThread = null;
        opened = false;
        int fresh = nativeCreate();
        if (fresh != 0) {
            loopEntered = new CountDownLatch(1);
            handle = fresh;
            PLAYERS.put(fresh, this);
        }
        PLAYERS.remove(old);
        synchronized (frameLock) {
            viewsAllowed = fresh != 0;
        }
        return fresh != 0;
    }

    /* A URI for playbin, or null with the reason in problem[0]. */
    private static String toUri(String uriOrPath, String[] problem) {
        if (uriOrPath == null || uriOrPath.isEmpty()) {
            problem[0] = "No media given";
            return null;
        }
        if (!uriOrPath.matches("[A-Za-z][A-Za-z0-9+.-]*:.*") || uriOrPath.matches("[A-Za-z]:\\\\.*")) {
            File file = new File(uriOrPath).getAbsoluteFile();
            if (!file.isFile()) {
                problem[0] = "No such file: " + file;
                return null;
            }
            return file.toURI().toString();
        }
        URI uri;
        try {
            uri = new URI(uriOrPath);
        } catch (URISyntaxException e) {
            problem[0] = "Malformed URI: " + e.getMessage();
            return null;
        }
        if ("file".equalsIgnoreCase(uri.getScheme())) {
            File file;
            try {
                file = new File(uri);
            } catch (IllegalArgumentException e) {
                problem[0] = "Malformed URI: " + uriOrPath + ": " + e.getMessage();
                return null;
            }
            if (!file.isFile()) {
                problem[0] = "No such file: " + file;
                return null;
            }
        } else if (uri.isOpaque() || uri.getRawSchemeSpecificPart().isEmpty()) {
            problem[0] = "Malformed URI: " + uriOrPath;
            return null;
        }
        return uriOrPath;
    }

    /**
     * Plays. Waits for a preroll still in progress (the library gives it up
     * to 5 s). At the end of the media it plays again from the beginning.
     * False when no media is open, the media failed, or the pipeline refused.
     */
    public boolean start() {
        if (!awaitLoop()) {
            return false;
        }
        State now = getState();
        if (now == State.FAILED || now == State.CLOSED || now == State.NEW) {
            return false;
        }
        if (now == State.ENDED) {
            nativeSetMediaTime(handle, 0);
        }
        return nativeStart(handle) != 0;
    }

    /** Where the player is; never blocks. */
    public State getState() {
        synchronized (stateLock) {
            return state;
        }
    }

    /** The latest media information; null before the media prerolled, never null after. */
    public MediaInfo getMediaInfo() {
        synchronized (stateLock) {
            return mediaInfo;
        }
    }

    /**
     * Plays audio stream index (0 to audioTracks() - 1). The choice holds
     * for the following media that have such a stream. Any thread.
     *
     * @param index the audio stream, counting from 0
     * @return true when switched; false when there is no such stream
     */
    public boolean setAudioTrack(int index) {
        boolean changed = afterTrackChange(nativeSetAudioTrack(handle, index) != 0);
        if (changed) {
            audioTrackWanted = index;
        }
        return changed;
    }

    /**
     * Shows subtitle stream index (0 to subtitleTracks() - 1) drawn into the
     * video frames; -1 turns subtitles off. False when there is no such stream.
     */
    public boolean setSubtitleTrack(int index) {
        return afterTrackChange(nativeSetSubtitleTrack(handle, index) != 0);
    }

    /**
     * Adds an external subtitle file (a URI or a path) to the open media and
     * shows it; null removes it. The media is reloaded at its position.
     */
    public boolean setSubtitleUri(String uriOrPath) {
        String uri = null;
        if (uriOrPath != null) {
            String[] problem = new String[1];
            uri = toUri(uriOrPath, problem);
            if (uri == null) {
                return false;
            }
        }
        return afterTrackChange(nativeSetSubtitleUri(handle, uri) != 0);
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
        if (!pictureShown) {
            return null;
        }
        int[] size = new int[2];
        int[] pixels = nativeSnapshot(handle, size);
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
        return nativeSeekTo(handle, time, keyUnit) != 0;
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
        nativeSetLooping(handle, loop);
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
        return nativeSetStopTime(handle, stop) != 0 || !isOpen();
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
        return nativeStepFrame(handle) != 0;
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

    /** Pauses, keeping the position. */
    public boolean stop() {
        State now = getState();
        if (now == State.FAILED || now == State.CLOSED) {
            return false;
        }
        return nativeStop(handle) != 0;
    }

    /**
     * Moves the playback position to time (ns). A time below 0 goes to 0, a
     * time past the duration (when it is known) to the end. A paused player
     * stays paused and shows the frame there. The seek is
     * {@link SeekMode#ACCURATE}: see {@link #seek(long, SeekMode)}.
     *
     * @param time the target in nanoseconds
     * @return true when the seek was accepted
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
        boolean accepted = nativeSetRate(handle, rate, position) != 0;
        if (rate > 0 && !Float.isInfinite(rate)) {
            rateWanted = rate;
        }
        return accepted;
    }

    /** The playback position in ns, or -1 when unknown. */
    public long getMediaTime() {
        return nativeGetMediaTime(handle);
    }

    /**
     * The duration of the media. Any thread; never blocks.
     *
     * @return the duration in nanoseconds, or -1 when unknown or without
     *         media (as {@link MediaInfo#durationNanos()})
     */
    public long getDuration() {
        long duration = nativeGetDuration(handle);
        return duration > 0 ? duration : -1;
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
     * Copies the raw frame bytes the library exposes into dst: the first
     * width * height * 3 bytes of the INT_SRGB words (see the class comment),
     * that is three quarters of the picture's words, not an RGB picture (use
     * {@link #snapshot()} for that). Returns the number of bytes copied, or
     * -1 when there is no frame.
     */
    public int readFrame(byte[] dst) {
        synchronized (frameLock) {
            if (frameView == null) {
                if (!viewsAllowed) {
                    return -1;
                }
                frameView = nativeGetFrame(handle);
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
     * height * 3 bytes of INT_SRGB words, not an RGB picture), or null.
     */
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
        int closing;
        synchronized (lifecycle) {
            if (closed) {
                return false;
            }
            closed = true;
            pictureShown = false;
            synchronized (frameLock) {
                viewsAllowed = false;
                frameView = null;
            }
            loop = loopThread;
            closing = handle;
        }
        boolean ok = nativeClose(closing) != 0;
        synchronized (stateLock) {
            setState(State.CLOSED);
        }
        PLAYERS.remove(closing);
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
            // The loop thread has entered the library; wait until its loop
            // runs, which the library requires for a start.
            long deadline = System.nanoTime() + LOOP_START_WAIT_NANOS;
            while (nativeIsMainLoopRunning(handle) == 0 && System.nanoTime() < deadline && !isClosed()) {
                Thread.sleep(1);
            }
            return !isClosed();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    /* Caller holds stateLock. Posts stateChanged when the state changes. */
    private void setState(State next) {
        if (state == next || state == State.CLOSED) {
            return;
        }
        state = next;
        stateLock.notifyAll();
        post(() -> {
            for (Listener l : listeners) {
                l.stateChanged(this, next);
            }
        });
    }

    /* Fetches the media information from the library (any thread, no lock
     * held) and posts it when it differs from the last one. */
    private void refreshMediaInfo() {
        MediaInfo info = MediaInfo.fromPairs(nativeGetMediaInfo(handle));
        synchronized (stateLock) {
            if (state == State.CLOSED || info.equals(mediaInfo)) {
                return;
            }
            mediaInfo = info;
            post(() -> {
                for (Listener l : listeners) {
                    l.mediaInfoChanged(this, info);
                }
            });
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
        refreshMediaInfo();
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
            post(() -> {
                for (Listener l : listeners) {
                    l.error(this, message, detail);
                }
            });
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
        // The library announces the size on every preroll (each seek while
        // paused); listeners hear it once per media and when it changes.
        long size = (long) width << 32 | (height & 0xFFFFFFFFL);
        if (sizeAnnounced == size) {
            return;
        }
        sizeAnnounced = size;
        post(() -> {
            for (Listener l : listeners) {
                l.sizeChanged(this, width, height);
            }
        });
    }

    private void onFrameUpdated() {
        pictureShown = true;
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
        synchronized (stateLock) {
            if (state == State.FAILED || state == State.CLOSED) {
                return;
            }
            post(() -> {
                for (Listener l : listeners) {
                    l.endOfMedia(this);
                }
            });
            setState(State.ENDED);
        }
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

    static void sendStateChange(int handle, int pipelineState) {
        try {
            observe("sendStateChange", handle, pipelineState, 0);
            Handler player = PLAYERS.get(handle);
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
            Handler player = PLAYERS.get(handle);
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
            Handler player = PLAYERS.get(handle);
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
