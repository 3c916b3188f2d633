package media.content.unknown;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * Runs a scenario of LogScenarios in a JVM of its own and gives back its
 * standard output, where the library writes its log.
 */
final class ChildJvm {
    private ChildJvm() {}

    static List<String> run(String scenario, String... args) throws IOException, InterruptedException {
        List<String> cmd = command(List.of(), LogScenarios.class);
        cmd.add(scenario);
        cmd.addAll(Arrays.asList(args));
        Process p = new ProcessBuilder(cmd).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        byte[] out = p.getInputStream().readAllBytes();
        echoJniChecks(new String(out, StandardCharsets.UTF_8));
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError("child JVM hung in " + scenario);
        }
        if (p.exitValue() != 0) {
            throw new AssertionError("child JVM failed in " + scenario + ":\n" + new String(out, StandardCharsets.UTF_8));
        }
        return Arrays.asList(new String(out, StandardCharsets.UTF_8).split("\n"));
    }

    /** Whether this JVM runs under -Xcheck:jni; its children then do too. */
    static final boolean JNI_CHECKED =
        java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments().contains("-Xcheck:jni");

    /* The JNI checker writes its reports on the child's standard output,
     * which the tests read: they are passed on to this JVM's standard error,
     * where the test run looks for them. */
    private static void echoJniChecks(String childOutput) {
        for (String line : childOutput.split("\n")) {
            if (line.contains("WARNING in native method") || line.contains("WARNING: JNI local refs")
                    || line.contains("handler modified") || line.contains("Warning: Calling other JNI functions")
                    || line.contains("FATAL ERROR in native method")) {
                System.err.println("child JVM: " + line);
            }
        }
    }

    /** Whether the tests run under an emulator (every JVM start is slow there). */
    static boolean emulated() {
        return !System.getProperty("tessel.test.emulator", "").isEmpty();
    }

    /** The command that starts main in a child JVM with the given options. */
    static List<String> command(List<String> jvmOptions, Class<?> main) {
        List<String> cmd = new ArrayList<>();
        // Where the tests run under an emulator, the child JVM does too.
        if (emulated()) {
            cmd.addAll(Arrays.asList(System.getProperty("tessel.test.emulator").split(",")));
        }
        cmd.add(System.getProperty("java.home") + "/bin/java");
        if (JNI_CHECKED && !jvmOptions.contains("-Xcheck:jni")) {
            cmd.add("-Xcheck:jni");
        }
        cmd.addAll(jvmOptions);
        cmd.add("-Djava.library.path=" + System.getProperty("java.library.path"));
        cmd.add("-cp");
        cmd.add(System.getProperty("java.class.path"));
        cmd.add(main.getName());
        return cmd;
    }

    /** Exit code and everything the child wrote (standard output and error together). */
    static final class Outcome {
        final int exitCode;
        final String output;

        Outcome(int exitCode, String output) {
            this.exitCode = exitCode;
            this.output = output;
        }
    }

    /** Runs main in a child JVM and waits for it; a child that hangs fails the test. */
    static Outcome runMain(List<String> jvmOptions, Class<?> main, String... args)
            throws IOException, InterruptedException {
        List<String> cmd = command(jvmOptions, main);
        cmd.addAll(Arrays.asList(args));
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        byte[] out = p.getInputStream().readAllBytes();
        echoJniChecks(new String(out, StandardCharsets.UTF_8));
        if (!p.waitFor(300, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError("child JVM hung in " + main.getSimpleName() + ":\n"
                + new String(out, StandardCharsets.UTF_8));
        }
        return new Outcome(p.exitValue(), new String(out, StandardCharsets.UTF_8));
    }

    /** The library's log lines between "BEGIN name" and "END name ...", messages only. */
    static List<String> section(List<String> lines, String name) {
        List<String> messages = new ArrayList<>();
        boolean inside = false;
        for (String line : lines) {
            if (line.equals("BEGIN " + name)) {
                inside = true;
            } else if (inside && line.startsWith("END " + name)) {
                return messages;
            } else if (inside && line.startsWith("ZUDADERER")) {
                messages.add(message(line));
            }
        }
        throw new AssertionError("no section " + name + " in:\n" + String.join("\n", lines));
    }

    /** The result printed on the END line of a section. */
    static String result(List<String> lines, String name) {
        for (String line : lines) {
            if (line.startsWith("END " + name + " ")) {
                return line.substring(("END " + name + " ").length());
            }
        }
        throw new AssertionError("no result for " + name);
    }

    /** "(LEVEL)    message" of a log line: the tag and the text, without prefix and thread id. */
    static String message(String line) {
        String tag = line.substring(9, 20).trim().replace("(", "").replace(")", "");
        int tid = line.indexOf("] ", 20);
        return tag + " " + line.substring(tid + 2);
    }
}
