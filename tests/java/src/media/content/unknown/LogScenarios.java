package media.content.unknown;

import com.vexa.media.format.MediaFormat;

import java.util.function.Supplier;

/**
 * Scenarios run in a child JVM by the log tests: each call is framed by
 * "BEGIN name" and "END name result" lines on standard output, between which
 * the library writes its log lines.
 */
public final class LogScenarios {
    private LogScenarios() {}

    /** A URI that would write a log line of its own if its line feed went out as it is. */
    static final String FORGED_URI = "file:///a\nZUDADERER(CRITICAL) [tid=0x00000000] forged\u001b[0m";

    public static void main(String[] args) {
        Handler.nativeSetLoggingLevel(3); // loads the library quietly
        switch (args[0]) {
            case "badhandles":
                badHandles();
                break;
            case "mediaformat":
                mediaFormat();
                break;
            case "levels":
                levels();
                break;
            case "lifecycle":
                lifecycle();
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
        System.out.flush();
    }

    private static void section(String name, Supplier<Object> call) {
        System.out.println("BEGIN " + name);
        Object result = call.get();
        System.out.println("END " + name + " " + result);
    }

    private static void badHandles() {
        int closed = Handler.nativeCreate();
        Handler.nativeClose(closed);
        System.out.println("CLOSED " + closed);
        Handler.nativeSetLoggingLevel(7);
        GSTVideoComponentAWT.class.getName();
        for (int handle : new int[] {0, 999999, closed}) {
            String h = Integer.toString(handle);
            section(h + ".getMediaTime", () -> Handler.nativeGetMediaTime(handle));
            section(h + ".getDuration", () -> Handler.nativeGetDuration(handle));
            section(h + ".setMediaTime", () -> Handler.nativeSetMediaTime(handle, 1000));
            section(h + ".setMediaBytesDuration", () -> Handler.nativeSetMediaBytesDuration(handle, 1000));
            section(h + ".setBalance", () -> Handler.nativeSetBalance(handle, 0.5f));
            section(h + ".start", () -> Handler.nativeStart(handle));
            section(h + ".stop", () -> Handler.nativeStop(handle));
            section(h + ".setRate", () -> Handler.nativeSetRate(handle, 1.0f, 0));
            section(h + ".getFrame", () -> Handler.nativeGetFrame(handle));
            section(h + ".getFrameRGB", () -> Handler.nativeGetFrame_RGB(handle));
            section(h + ".paintFrame", () -> {
                Handler.nativePaintFrame(handle, 1, 0, 320, 240, 0, 0, 320, 240);
                return "void";
            });
            section(h + ".setMediaFormat", () -> {
                Handler.nativeSetMediaFormat(handle, new MediaFormat());
                return "void";
            });
            section(h + ".runMainLoop", () -> {
                Handler.nativeRunMainLoop(handle);
                return "void";
            });
            section(h + ".close", () -> Handler.nativeClose(handle));
        }
    }

    private static void mediaFormat() {
        int handle = Handler.nativeCreate();
        Handler.nativeSetLoggingLevel(5);
        MediaFormat f = new MediaFormat();
        section("fresh", () -> set(handle, f));
        f.width = 720;
        section("width720", () -> set(handle, f));
        f.width = 0;
        section("width0", () -> set(handle, f));
        f.width = -5;
        section("widthNegative", () -> set(handle, f));
        f.width = 0;
        section("width0Again", () -> set(handle, f));
        f.bitrate = 5_000_000_000L;
        section("bitrate5e9", () -> set(handle, f));
        f.bitrate = 5_000_000_000L & 0xFFFFFFFFL;
        section("bitrateLow32Bits", () -> set(handle, f));
        f.audio_pid = 1;
        f.video_pid = 2;
        f.pcr_pid = 3;
        f.aspect_ratio = 4;
        f.width = 5;
        f.height = 6;
        f.bitrate = 7;
        f.video_codec = 8;
        f.audio_codec = 9;
        f.isLive = 10;
        f.isScrambled = 11;
        section("everyField", () -> set(handle, f));
        section("sameAgain", () -> set(handle, f));
        section("nullObject", () -> set(handle, null));
        Handler.nativeSetLoggingLevel(3);
        Handler.nativeClose(handle);
    }

    private static String set(int handle, MediaFormat f) {
        Handler.nativeSetMediaFormat(handle, f);
        return "void";
    }

    private static void levels() {
        section("raiseTo4", () -> {
            Handler.nativeSetLoggingLevel(4);
            return "void";
        });
        Handler.nativeSetLoggingLevel(7);
        section("lowerTo3", () -> {
            Handler.nativeSetLoggingLevel(3);
            return "void";
        });
        Handler.nativeSetLoggingLevel(-1);
        section("negativeSilencesCritical", () -> {
            Handler.nativeSetMediaFormat(0, new MediaFormat());
            return "void";
        });
        Handler.nativeSetLoggingLevel(0);
        section("zeroLetsCriticalOnly", () -> {
            Handler.nativeSetMediaFormat(0, new MediaFormat());
            return Handler.nativeStart(0);
        });
        Handler.nativeSetLoggingLevel(100);
        section("hundredActsAsSeven", () -> Handler.nativeGetFrame_sRGB(0));
    }

    private static void lifecycle() {
        Handler.nativeSetLoggingLevel(4);
        int[] h = new int[2];
        section("create", () -> h[0] = Handler.nativeCreate());
        section("closeUnopened", () -> Handler.nativeClose(h[0]));
        section("openForgedUri", () -> Handler.nativeOpen(h[0], FORGED_URI));
        section("createAgain", () -> h[1] = Handler.nativeCreate());
        section("openNullUri", () -> Handler.nativeOpen(h[1], null));
        Handler.nativeSetLoggingLevel(7);
        section("getFrameBeforeAnyFrame", () -> Handler.nativeGetFrame(h[1]));
        section("getFrameRGBBeforeAnyFrame", () -> Handler.nativeGetFrame_RGB(h[1]));
        section("getFrameSRGB", () -> Handler.nativeGetFrame_sRGB(h[1]));
        section("paintBeforeAnyFrame", () -> {
            Handler.nativePaintFrame(h[1], 1, 0, 1, 1, 0, 0, 1, 1);
            return "void";
        });
        section("isRenderable", Handler::nativeIsRenderable);
        Handler.nativeSetLoggingLevel(3);
        Handler.nativeClose(h[1]);
        Handler player = Handler.create();
        section("componentsBeforeOpen", () -> {
            new GSTVideoComponentAWT(player).detach();
            new GSTVideoComponentSwing(player).detach();
            return "void";
        });
        player.close();
    }
}
