package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexa.media.format.MediaFormat;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.SplittableRandom;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReferenceArray;

import org.junit.jupiter.api.Test;

/**
 * A hostile client: eight threads call every public method of the player
 * classes and every native, in random order, with hostile arguments, on
 * players they share, closes included, while a listener calls back into the
 * player from its events. Runs in a JVM of its own for a bounded time: the
 * JVM must not die, no call may hang (a watchdog dumps every thread and
 * ends the JVM), and no native may throw.
 */
class HostileClientTest {

    @Test
    void eightThreadsCallingEverythingInRandomOrderNeitherCrashNorHang() throws Exception {
        File clip = Media.compressed(2);
        long seconds = ChildJvm.emulated() ? 10 : 20;
        ChildJvm.Outcome outcome = ChildJvm.runMain(List.of("-Xmx256m"), Client.class, clip.getPath(),
            Long.toString(seconds), "20260613");
        String where = "exit code " + outcome.exitCode + ":\n" + tail(outcome.output);
        for (String line : outcome.output.split("\n")) {
            if (line.startsWith("HOSTILE DONE") || line.startsWith("methods: ")) {
                System.out.println(line);
            }
        }
        assertEquals(0, outcome.exitCode, where);
        assertTrue(outcome.output.contains("HOSTILE DONE"), where);
        assertTrue(!outcome.output.contains("FAILED: "), where);
    }

    private static String tail(String output) {
        String[] lines = output.split("\n");
        return String.join("\n", Arrays.asList(lines).subList(Math.max(0, lines.length - 80), lines.length));
    }

    /** The child JVM: args are the clip, the seconds to run and the random seed. */
    public static final class Client {
        static final int THREADS = 8;
        static final int SLOTS = 3;
        /* A call that takes longer than this is a hang (the engine's longest
         * wait is its five-second state query, and eight threads queue). */
        static final long CALL_LIMIT_NANOS = TimeUnit.SECONDS.toNanos(60);

        final String clip;
        final AtomicReferenceArray<Handler> slots = new AtomicReferenceArray<>(SLOTS);
        final List<Handler> everyPlayer = new CopyOnWriteArrayList<>();
        final List<Integer> deadHandles = new CopyOnWriteArrayList<>();
        /* Players made by nativeCreate itself, closed at the end. */
        final List<Integer> nativeHandles = new CopyOnWriteArrayList<>();
        final List<Method> methods = new ArrayList<>();
        final AtomicBoolean stop = new AtomicBoolean();
        final AtomicLong calls = new AtomicLong();
        final AtomicLong failures = new AtomicLong();
        /* What each worker is doing, and since when (0 when between calls). */
        final String[] current = new String[THREADS];
        final long[] since = new long[THREADS];

        Client(String clip) {
            this.clip = clip;
            for (Class<?> c : List.of(Handler.class, GSTGainControl.class, GSTVideoComponentLumo.class)) {
                for (Method m : c.getDeclaredMethods()) {
                    boolean isPublic = Modifier.isPublic(m.getModifiers());
                    boolean isNative = Modifier.isNative(m.getModifiers());
                    if ((isPublic || isNative) && !m.isSynthetic()) {
                        m.setAccessible(true);
                        methods.add(m);
                    }
                }
            }
            methods.sort(Comparator.comparing(Method::toString)); // the same order for a seed
        }

        public static void main(String[] args) throws Exception {
            Handler.setLoggingLevel(-1);
            Client client = new Client(args[0]);
            long seconds = Long.parseLong(args[1]);
            long seed = Long.parseLong(args[2]);
            System.out.println("methods: " + client.methods.size());
            client.run(seconds, seed);
        }

        void run(long seconds, long seed) throws Exception {
            for (int i = 0; i < SLOTS; i++) {
                slots.set(i, newPlayer());
            }
            Thread watchdog = new Thread(this::watch, "hostile-watchdog");
            watchdog.setDaemon(true);
            watchdog.start();
            Thread churn = new Thread(() -> {
                while (!stop.get()) {
                    byte[][] junk = new byte[32][];
                    for (int k = 0; k < junk.length; k++) {
                        junk[k] = new byte[16384];
                    }
                }
            }, "hostile-churn");
            churn.setDaemon(true);
            churn.start();

            Thread[] workers = new Thread[THREADS];
            SplittableRandom seeds = new SplittableRandom(seed);
            for (int t = 0; t < THREADS; t++) {
                final int id = t;
                final SplittableRandom random = seeds.split();
                workers[t] = new Thread(() -> work(id, random), "hostile-" + t);
                workers[t].start();
            }
            TimeUnit.SECONDS.sleep(seconds);
            stop.set(true);
            for (Thread w : workers) {
                w.join();
            }
            for (Handler p : everyPlayer) {
                timed(0, "close at the end", p::close);
            }
            for (int handle : nativeHandles) {
                timed(0, "nativeClose at the end", () -> Handler.nativeClose(handle));
            }
            System.out.println("HOSTILE DONE calls=" + calls.get() + " failures=" + failures.get());
            System.out.flush();
            if (failures.get() != 0) {
                Runtime.getRuntime().halt(1);
            }
        }

        Handler newPlayer() {
            Handler p = Handler.create();
            everyPlayer.add(p);
            p.addListener(new Hostile());
            p.open(clip);
            return p;
        }

        /* Calls back into the player from its own event thread. */
        final class Hostile implements Handler.Listener {
            @Override
            public void sizeChanged(Handler p, int width, int height) {
                p.seek(0);
            }

            @Override
            public void frameUpdated(Handler p) {
                p.readFrame(new byte[64]);
                p.copyFrameRGB();
            }

            @Override
            public void endOfMedia(Handler p) {
                if ((p.handle() & 1) == 0) {
                    p.close();
                } else {
                    p.seek(0);
                }
            }
        }

        void work(int id, SplittableRandom random) {
            while (!stop.get()) {
                int slot = random.nextInt(SLOTS);
                Handler player = slots.get(slot);
                if (player.isClosed() && random.nextInt(4) == 0) {
                    deadHandles.add(player.handle());
                    slots.compareAndSet(slot, player, newPlayer());
                    continue;
                }
                Method m = methods.get(random.nextInt(methods.size()));
                Object target = receiver(m, player);
                Object[] args = arguments(m, player, random);
                if (args == null) {
                    continue;
                }
                String what = m.getName() + Arrays.toString(args);
                timed(id, what, () -> call(m, target, args));
            }
        }

        void call(Method m, Object target, Object[] args) {
            calls.incrementAndGet();
            try {
                Object result = m.invoke(target, args);
                if (result instanceof ByteBuffer) {
                    ((ByteBuffer) result).capacity();
                } else if (result instanceof Handler) {
                    everyPlayer.add((Handler) result); // closed at the end
                } else if (m.getName().equals("nativeCreate")) {
                    nativeHandles.add((Integer) result);
                }
            } catch (InvocationTargetException e) {
                Throwable cause = e.getCause();
                boolean nullArgument = Arrays.asList(args).contains(null);
                if (Modifier.isNative(m.getModifiers()) || !(cause instanceof NullPointerException && nullArgument)) {
                    failures.incrementAndGet();
                    System.out.println("FAILED: " + m + " " + Arrays.toString(args) + " threw " + cause);
                    cause.printStackTrace(System.out);
                }
            } catch (IllegalAccessException e) {
                throw new AssertionError(e);
            }
        }

        Object receiver(Method m, Handler player) {
            if (Modifier.isStatic(m.getModifiers())) {
                return null;
            }
            Class<?> c = m.getDeclaringClass();
            if (c == GSTGainControl.class) {
                return new GSTGainControl(player);
            }
            if (c == GSTVideoComponentLumo.class) {
                return new GSTVideoComponentLumo(player);
            }
            return player;
        }

        static final int[] INTS = {0, 1, -1, 2, 16, 320, 240, Integer.MIN_VALUE, Integer.MAX_VALUE, 1 << 16};
        static final long[] LONGS = {0, 1, -1, 300_000_000L, 1_000_000_000L, 5_000_000_000L,
                                     Long.MIN_VALUE, Long.MAX_VALUE, Long.MIN_VALUE + 1};
        static final float[] FLOATS = {0f, 1f, -1f, 0.5f, 2f, 64f, 1e30f, -1e30f, Float.MIN_VALUE,
                                       Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY};
        static final String[] TEXTS = {"", "file:///nonexistent", "fd://0", "file:///proc/self/mem",
                                       "a\nZUDADERER(CRITICAL) forged", "\0", "\ud800", "file:///a%00b"};

        /* Hostile arguments for m; null when the call is not made (a main
         * loop run on a live player would hold the worker until a close). */
        Object[] arguments(Method m, Handler player, SplittableRandom random) {
            Class<?>[] types = m.getParameterTypes();
            Object[] args = new Object[types.length];
            boolean handleGiven = false;
            for (int i = 0; i < types.length; i++) {
                Class<?> t = types[i];
                if (t == int.class && Modifier.isNative(m.getModifiers()) && !handleGiven) {
                    args[i] = handle(player, random);
                    handleGiven = true;
                } else if (t == int.class) {
                    args[i] = random.nextInt(3) == 0 ? random.nextInt() : INTS[random.nextInt(INTS.length)];
                } else if (t == long.class) {
                    args[i] = random.nextInt(3) == 0 ? random.nextLong() : LONGS[random.nextInt(LONGS.length)];
                } else if (t == float.class) {
                    args[i] = FLOATS[random.nextInt(FLOATS.length)];
                } else if (t == String.class) {
                    args[i] = random.nextInt(2) == 0 ? clip : TEXTS[random.nextInt(TEXTS.length)];
                } else if (t == byte[].class) {
                    args[i] = new byte[new int[] {0, 1, 3, 320 * 240 * 3, 320 * 240 * 4}[random.nextInt(5)]];
                } else if (t == MediaFormat.class) {
                    args[i] = random.nextInt(4) == 0 ? null : hostileFormat(random);
                } else if (t == Handler.class) {
                    args[i] = player;
                } else if (t == Handler.Listener.class) {
                    args[i] = new Hostile();
                } else {
                    args[i] = null;
                }
            }
            String name = m.getName();
            if (name.equals("nativeRunMainLoop") && handleNamesPlayer((Integer) args[0])) {
                return null;
            }
            if (name.equals("setLoggingLevel") || name.equals("nativeSetLoggingLevel")) {
                args[0] = random.nextInt(4) - 1; // the log at high levels would drown the output
            }
            if (name.equals("create") || name.equals("nativeCreate")) {
                return random.nextInt(8) == 0 ? args : null; // players are made rarely: each stays till the end
            }
            return args;
        }

        /* The handle a native gets: mostly the slot's player, else one that
         * names no player. */
        int handle(Handler player, SplittableRandom random) {
            switch (random.nextInt(8)) {
                case 0:
                    return 0;
                case 1:
                    return random.nextInt();
                case 2:
                    return deadHandles.isEmpty() ? -1 : deadHandles.get(random.nextInt(deadHandles.size()));
                default:
                    return player.handle();
            }
        }

        boolean handleNamesPlayer(int handle) {
            for (Handler p : everyPlayer) {
                if (p.handle() == handle) {
                    return true;
                }
            }
            return false;
        }

        static MediaFormat hostileFormat(SplittableRandom random) {
            MediaFormat f = new MediaFormat();
            f.width = INTS[random.nextInt(INTS.length)];
            f.height = INTS[random.nextInt(INTS.length)];
            f.bitrate = LONGS[random.nextInt(LONGS.length)];
            f.isLive = random.nextInt(3) - 1;
            return f;
        }

        void timed(int id, String what, Runnable call) {
            synchronized (current) {
                current[id] = what;
                since[id] = System.nanoTime();
            }
            call.run();
            synchronized (current) {
                since[id] = 0;
            }
        }

        /* Ends the JVM with every thread's stack when a call hangs, or when
         * the whole run overstays its time by far. */
        void watch() {
            while (true) {
                try {
                    TimeUnit.SECONDS.sleep(1);
                } catch (InterruptedException e) {
                    return;
                }
                synchronized (current) {
                    long now = System.nanoTime();
                    for (int i = 0; i < THREADS; i++) {
                        if (since[i] != 0 && now - since[i] > CALL_LIMIT_NANOS) {
                            System.out.println("FAILED: hostile-" + i + " hangs in " + current[i]);
                            for (Map.Entry<Thread, StackTraceElement[]> e : Thread.getAllStackTraces().entrySet()) {
                                System.out.println("thread " + e.getKey().getName());
                                for (StackTraceElement s : e.getValue()) {
                                    System.out.println("    at " + s);
                                }
                            }
                            System.out.flush();
                            Runtime.getRuntime().halt(2);
                        }
                    }
                }
            }
        }
    }
}
