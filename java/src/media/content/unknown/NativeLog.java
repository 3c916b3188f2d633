package media.content.unknown;

import java.lang.System.Logger;
import java.lang.System.Logger.Level;
import java.nio.charset.StandardCharsets;
import java.util.Objects;
import java.util.concurrent.TimeUnit;

/**
 * Where the native library's log lines go: standard output (the default),
 * a {@link System.Logger}, or a {@link Sink} of the application's own.
 *
 * <p>By default the library writes each line to the process's standard
 * output as {@code ZUDADERER}, an 11-character level tag such as
 * {@code (WARNING)  }, {@code [tid=0x...] } and the message.
 * {@link #toLogger()}, {@link #toLogger(System.Logger)} and
 * {@link #toSink(Sink)} send the lines to Java instead, and
 * {@link #toStandardOutput()} sends them back. Which lines are written at all
 * is still decided by {@link Handler#setLoggingLevel(int)}.
 *
 * <p>How lines reach Java: the library appends each line to a queue of its
 * own and returns at once; one Java thread of this class, named
 * {@value #THREAD_NAME}, takes the lines from the queue and hands them on,
 * one at a time, in the order they were written. So a line written on a
 * media framework thread or while the library holds one of its locks never
 * waits for Java, and a logger or sink that itself calls the library (which
 * may log) neither deadlocks nor recurses: its own lines are queued behind the
 * current one. No line is lost: the queue has no bound (a logger that never
 * returns makes it grow), and a line the library cannot queue, for want of
 * memory, goes to standard output. Lines still queued when the JVM shuts down
 * are delivered for up to {@value #SHUTDOWN_DRAIN_MILLIS} ms.
 *
 * <p>All methods may be called from any thread, the delivery thread
 * included. The first call loads the native library.
 */
public final class NativeLog {

    /** The name of the logger {@link #toLogger()} sends the lines to. */
    public static final String LOGGER_NAME = "media.content.unknown.native";

    /** The name of the thread that delivers the lines. */
    public static final String THREAD_NAME = "tessel-native-log";

    /** How long, in milliseconds, the JVM's shutdown waits for queued lines to be delivered. */
    public static final long SHUTDOWN_DRAIN_MILLIS = 2000;

    /**
     * Receives the library's log lines, one call per line, on the delivery
     * thread, in the order the library wrote them.
     */
    @FunctionalInterface
    public interface Sink {
        /**
         * Takes one line. What it throws is reported on standard error and
         * the next line is delivered as usual.
         *
         * @param level the line's level mapped as for {@link #levelOf(int)}
         * @param line the whole line exactly as standard output would have
         *     it, without its line feed (bytes that are not UTF-8 are
         *     replaced by U+FFFD)
         */
        void line(Level level, String line);
    }

    /* The characters before the thread id: "ZUDADERER" and the level tag. */
    private static final int PREFIX_LENGTH = 9 + 11;
    private static final int TAKE_WAIT_MILLIS = 500;

    /* Guards deliverer and shutdownHookAdded, and makes the routing calls
     * one at a time. Never held while a line is delivered. */
    private static final Object LOCK = new Object();
    /* Written under LOCK by toSink; read by the delivery thread per line. */
    private static volatile Sink sink;
    /* The delivery thread while it runs, else null; it clears the field
     * itself, under LOCK, when the queue is off and empty. */
    private static Thread deliverer;
    private static boolean shutdownHookAdded;

    static {
        NativeLibrary.load();
    }

    private NativeLog() {
    }

    /**
     * Sends the library's log lines to the {@link System.Logger} named
     * {@value #LOGGER_NAME}; see {@link #toLogger(System.Logger)}.
     */
    public static void toLogger() {
        toLogger(System.getLogger(LOGGER_NAME));
    }

    /**
     * Sends the library's log lines to the given logger, at the level
     * {@link #levelOf(int)} maps the line's level to, with the line's text
     * after its level tag as the message (the thread id in brackets, then
     * the library's message), on the delivery thread.
     *
     * @param logger where the lines go; not null
     * @throws NullPointerException if logger is null
     */
    public static void toLogger(Logger logger) {
        Objects.requireNonNull(logger, "logger");
        toSink((level, line) -> logger.log(level, line.length() > PREFIX_LENGTH
                ? line.substring(PREFIX_LENGTH) : line));
    }

    /**
     * Sends the library's log lines to the given sink, on the delivery
     * thread, from the next line the library writes on.
     *
     * @param target where the lines go; not null
     * @throws NullPointerException if target is null
     */
    public static void toSink(Sink target) {
        Objects.requireNonNull(target, "target");
        synchronized (LOCK) {
            sink = target;
            nativeRoute(true);
            if (deliverer == null) {
                deliverer = new Thread(NativeLog::deliver, THREAD_NAME);
                deliverer.setDaemon(true);
                deliverer.start();
            }
            if (!shutdownHookAdded) {
                Runtime.getRuntime().addShutdownHook(new Thread(NativeLog::drainAtShutdown, THREAD_NAME + "-drain"));
                shutdownHookAdded = true;
            }
        }
    }

    /**
     * Sends the library's later log lines to standard output again, in the
     * default format. Lines already queued still go to the previous logger
     * or sink. Returns at once, also on the delivery thread.
     */
    public static void toStandardOutput() {
        synchronized (LOCK) {
            nativeRoute(false);
        }
    }

    /**
     * The level of {@link System.Logger} a native level is given as:
     * CRITICAL (0) and ERROR (1) as {@link Level#ERROR}, WARNING (2) as
     * {@link Level#WARNING}, DEBUG1 (4) and DEBUG2 (5) as {@link Level#DEBUG},
     * DEBUG3 (6), TRACE1 (7) and above as {@link Level#TRACE}.
     *
     * @param nativeLevel the library's level number, as for
     *     {@link Handler#setLoggingLevel(int)}
     * @return the mapped level; {@link Level#INFO} for 3, which no line uses,
     *     and {@link Level#ERROR} below 0
     */
    public static Level levelOf(int nativeLevel) {
        switch (nativeLevel) {
            case 2:
                return Level.WARNING;
            case 3:
                return Level.INFO;
            case 4:
            case 5:
                return Level.DEBUG;
            default:
                return nativeLevel < 2 ? Level.ERROR : Level.TRACE;
        }
    }

    /* The delivery thread: takes lines until the queue is off and empty. */
    private static void deliver() {
        while (true) {
            byte[] record = nativeTakeLine(TAKE_WAIT_MILLIS);
            if (record != null) {
                hand(record);
                continue;
            }
            synchronized (LOCK) {
                if (!nativeIsRouted() && nativePending() == 0) {
                    deliverer = null;
                    return;
                }
            }
        }
    }

    /* A record is the level in its first byte, then the line's bytes. */
    private static void hand(byte[] record) {
        Level level = levelOf(record[0]);
        String line = new String(record, 1, record.length - 1, StandardCharsets.UTF_8);
        try {
            sink.line(level, line);
        } catch (RuntimeException | Error e) {
            System.err.println(THREAD_NAME + ": the log sink threw " + e + " for: " + line);
        }
    }

    private static void drainAtShutdown() {
        long end = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(SHUTDOWN_DRAIN_MILLIS);
        while (nativePending() > 0 && System.nanoTime() < end) {
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    /* Turns the library's queue on (lines to Java) or off (standard output). */
    static native void nativeRoute(boolean toJava);

    static native boolean nativeIsRouted();

    /* The oldest queued line as a record (see hand), waiting up to
     * timeoutMillis; null when none came. */
    static native byte[] nativeTakeLine(int timeoutMillis);

    static native int nativePending();
}
