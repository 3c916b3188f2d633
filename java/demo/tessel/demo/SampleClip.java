package tessel.demo;

import java.io.File;
import java.io.IOException;
import java.util.concurrent.TimeUnit;

/** Makes the demo's sample clip with GStreamer's own elements: colour bars and a tone in Ogg. */
final class SampleClip {
    private SampleClip() {}

    static File make(int seconds) throws IOException, InterruptedException {
        File clip = new File(System.getProperty("java.io.tmpdir"), "tessel-sample-" + seconds + "s.ogg");
        if (clip.length() > 0) {
            return clip;
        }
        File partial = new File(clip.getPath() + ".part");
        Process p = new ProcessBuilder("gst-launch-1.0", "-q",
            "videotestsrc", "num-buffers=" + seconds * 25, "pattern=smpte", "!",
            "video/x-raw,format=I420,width=320,height=240,framerate=25/1", "!", "theoraenc", "!",
            "oggmux", "name=mux", "!", "filesink", "location=" + partial.getPath(),
            "audiotestsrc", "num-buffers=" + seconds * 44100 / 1024, "freq=440", "!", "audioconvert", "!",
            "vorbisenc", "!", "mux.")
            .inheritIO().start();
        if (!p.waitFor(120, TimeUnit.SECONDS) || p.exitValue() != 0 || !partial.renameTo(clip)) {
            p.destroyForcibly();
            throw new IOException("gst-launch-1.0 could not make the sample clip");
        }
        return clip;
    }
}
