package media.content.unknown;

import java.io.File;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/** A player with its events counted, for the tests. */
final class Players implements Handler.Listener {
    final Handler player;
    final CountDownLatch sized = new CountDownLatch(1);
    final CountDownLatch framed = new CountDownLatch(1);
    final CountDownLatch ended = new CountDownLatch(1);
    final BlockingQueue<String> events = new LinkedBlockingQueue<>();

    private Players(Handler player) {
        this.player = player;
        player.addListener(this);
    }

    static Players create() {
        return new Players(Handler.create());
    }

    /** Opens the clip and waits for its first frame to reach Java. */
    static Players prerolled(File clip) throws InterruptedException {
        Players p = create();
        if (!p.player.open(clip.getAbsolutePath())) {
            throw new AssertionError("open failed: " + clip);
        }
        p.await(p.framed, "first frame");
        return p;
    }

    void await(CountDownLatch latch, String what) throws InterruptedException {
        if (!latch.await(20, TimeUnit.SECONDS)) {
            throw new AssertionError("timed out waiting for " + what);
        }
    }

    @Override
    public void sizeChanged(Handler p, int width, int height) {
        events.add("size " + width + "x" + height);
        sized.countDown();
    }

    @Override
    public void frameUpdated(Handler p) {
        framed.countDown();
    }

    @Override
    public void endOfMedia(Handler p) {
        events.add("eos");
        ended.countDown();
    }
}
