package media.content.unknown;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.function.Consumer;
import java.util.stream.Collectors;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * A player survives what an application or its JVM does to it, each case in
 * a JVM of its own (ResilienceScenarios) with a watchdog: players dropped
 * without a close are reclaimed, a full heap does not stop frames or the
 * end of the media, running out of threads fails one open cleanly and
 * leaves the other players working, a child class loader gets every
 * call-back, and a player without media answers its getters quietly.
 */
class ResilienceTest {

    /** A scenario, the options of its JVM and what its result must show. */
    enum Case {
        DROPPED_PLAYERS_ARE_RECLAIMED(List.of("-Xmx256m"), null) {
            @Override
            List<String> args() {
                // Fewer under the emulator, where every preroll is slow.
                return List.of("dropped", Media.lossless(160, 120, 50, 25).getPath(), ChildJvm.emulated() ? "12" : "50");
            }

            @Override
            void check(Map<String, Long> r, String output) {
                assertTrue(r.get("threadsPeak") >= r.get("threadsBefore") + r.get("players"), "the players had threads: " + r);
                assertTrue(r.get("threadsAfter") <= r.get("threadsBefore") + 4, "threads left: " + r);
                assertTrue(r.get("fdsAfter") <= r.get("fdsBefore") + 4, "descriptors left: " + r);
            }
        },
        FULL_HEAP_NEITHER_STOPS_FRAMES_NOR_LOSES_THE_END(List.of("-Xmx32m"), null) {
            @Override
            List<String> args() {
                return List.of("heapStorm", Media.lossless(160, 120, 200, 25).getPath());
            }

            @Override
            void check(Map<String, Long> r, String output) {
                assertTrue(r.get("storms") >= 1 && r.get("failedAllocations") >= 1, "no storm: " + output);
                assertTrue(r.get("framesAfterStorm") > 0, "no frame after the storm: " + output);
                assertTrue(output.contains("endOfMedia=true state=ENDED"), output);
            }
        },
        OUT_OF_THREADS_FAILS_ONE_OPEN_AND_EVERY_CALL_RETURNS(List.of("-Xmx96m"), "200") {
            @Override
            List<String> args() {
                return List.of("threadExhaustion", readableCopy(Media.lossless(160, 120, 250, 25)), "4");
            }

            @Override
            void check(Map<String, Long> r, String output) {
                assertTrue(output.contains("opened=false"), output);
                assertTrue(output.contains("failedState=FAILED errors=1 errorOn=main"), output);
                // A start waits up to 5 s for a preroll, a close up to 10 s for its loop thread.
                assertTrue(r.get("worstCallMs") < 16_000, "a call took " + r.get("worstCallMs") + " ms: " + output);
                assertEquals(r.get("players"), r.get("closed"), output);
            }
        },
        CALL_BACKS_REACH_A_CHILD_CLASS_LOADER(List.of(), null) {
            @Override
            List<String> args() {
                return List.of(tesselJar(), Media.lossless(160, 120, 50, 25).getPath());
            }

            @Override
            Class<?> main() {
                return ChildLoaderScenario.class;
            }

            @Override
            List<String> classPath(List<String> path) {
                return path.stream().filter(p -> !p.endsWith("tessel.jar")).collect(Collectors.toList());
            }

            @Override
            void check(Map<String, Long> r, String output) {
                assertTrue(output.contains("opened=true frame=true started=true"), output);
                assertTrue(r.get("sizes") >= 1 && r.get("frames") >= 10, output);
                assertFalse(output.contains("Failed to find class"), output);
            }
        },
        GETTERS_WITHOUT_MEDIA_LOG_NOTHING(List.of(), null) {
            @Override
            List<String> args() {
                return List.of("quietGetters", Media.notMedia().getPath());
            }

            @Override
            void check(Map<String, Long> r, String output) {
                List<String> lines = Arrays.asList(output.split("\n"));
                for (String state : List.of("new", "failed", "closed")) {
                    assertEquals(List.of(), ChildJvm.section(lines, state), state);
                    String answers = ChildJvm.result(lines, state);
                    assertTrue(answers.startsWith("mediaTime=-1 duration=-1 seek=false rate=false stop=false"
                        + " start=false snapshot=null readFrame=-1 copyFrame=null"), state + ": " + answers);
                }
            }
        };

        final List<String> jvmOptions;
        /* The most threads the JVM may have, or null. The limit counts the
         * threads of a user: the JVM runs as a user id of its own (root is
         * not held to the limit, and two runs at once must not share it). */
        final String threadLimit;

        Case(List<String> jvmOptions, String threadLimit) {
            this.jvmOptions = jvmOptions;
            this.threadLimit = threadLimit;
        }

        Class<?> main() {
            return ResilienceScenarios.class;
        }

        abstract List<String> args();

        abstract void check(Map<String, Long> result, String output);

        List<String> classPath(List<String> path) {
            return path;
        }
    }

    /* A copy of a clip that any user can read (the clips' folder is the test's own). */
    private static String readableCopy(File clip) {
        try {
            File copy = File.createTempFile("tessel-clip", ".avi");
            copy.deleteOnExit();
            java.nio.file.Files.copy(clip.toPath(), copy.toPath(), java.nio.file.StandardCopyOption.REPLACE_EXISTING);
            copy.setReadable(true, false);
            return copy.getPath();
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    private static String tesselJar() {
        for (String p : System.getProperty("java.class.path").split(File.pathSeparator)) {
            if (p.endsWith("tessel.jar")) {
                return p;
            }
        }
        throw new AssertionError("no tessel.jar on the class path");
    }

    @ParameterizedTest
    @EnumSource(Case.class)
    void survives(Case c) throws Exception {
        // The emulator makes threads of its own; a limit on them says nothing of the library.
        assumeFalse(c.threadLimit != null && ChildJvm.emulated(), "no thread limit under the emulator");
        List<String> cmd = ChildJvm.command(c.jvmOptions, c.main());
        int cp = cmd.indexOf("-cp") + 1;
        cmd.set(cp, String.join(File.pathSeparator,
            c.classPath(Arrays.asList(cmd.get(cp).split(File.pathSeparator)))));
        cmd.addAll(c.args());
        if (c.threadLimit != null) {
            long uid = 40_000 + ProcessHandle.current().pid() % 20_000;
            List<String> limited = new ArrayList<>(List.of("setpriv", "--reuid=" + uid, "--regid=" + uid,
                "--clear-groups", "bash", "-c", "ulimit -u " + c.threadLimit + " && exec \"$@\"", "bash"));
            limited.addAll(cmd);
            cmd = limited;
        }
        String output = run(cmd);
        String resultLine = Arrays.stream(output.split("\n")).filter(l -> l.startsWith("RESULT "))
            .findFirst().orElse(null);
        if (resultLine != null) {
            System.out.println(c + ": " + resultLine);
        }
        Map<String, Long> result = new HashMap<>();
        if (resultLine != null) {
            for (String field : resultLine.split(" ")) {
                int eq = field.indexOf('=');
                if (eq > 0) {
                    try {
                        result.put(field.substring(0, eq), Long.parseLong(field.substring(eq + 1)));
                    } catch (NumberFormatException notANumber) {
                        // a word: the checks read the line
                    }
                }
            }
        }
        boolean sectioned = c == Case.GETTERS_WITHOUT_MEDIA_LOG_NOTHING;
        assertTrue(sectioned || resultLine != null, "no result:\n" + tail(output));
        assertFalse(output.contains("FAILED: "), tail(output));
        c.check(result, output);
    }

    /* Runs the child; a child that overstays the watchdog's time fails the test. */
    private static String run(List<String> cmd) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        StringBuilder out = new StringBuilder();
        Thread reader = new Thread(() -> {
            try {
                out.append(new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8));
            } catch (IOException e) {
                // the child is gone
            }
        });
        reader.start();
        if (!p.waitFor(300, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            reader.join(10_000);
            throw new AssertionError("child JVM hung:\n" + tail(out.toString()));
        }
        reader.join(10_000);
        String output = out.toString();
        Consumer<String> echo = line -> {
            if (line.contains("WARNING in native method") || line.contains("handler modified")
                    || line.contains("FATAL ERROR in native method")) {
                System.err.println("child JVM: " + line);
            }
        };
        Arrays.stream(output.split("\n")).forEach(echo);
        assertEquals(0, p.exitValue(), "exit code:\n" + tail(output));
        return output;
    }

    private static String tail(String output) {
        String[] lines = output.split("\n");
        return String.join("\n", Arrays.asList(lines).subList(Math.max(0, lines.length - 60), lines.length));
    }
}
