package tessel.bench;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import media.content.unknown.Handler;

/** Players opened and waited for until their first frame reached Java. */
final class Preroll {
    private Preroll() {}

    /**
     * Creates a player and opens clip; returns it once its first frame was
     * announced, or null (the player closed again) when that did not happen
     * within seconds.
     */
    static Handler open(String clip, long seconds) throws InterruptedException {
        Handler player = Handler.create();
        CountDownLatch framed = new CountDownLatch(1);
        player.addListener(new Handler.Listener() {
            @Override
            public void frameUpdated(Handler p) {
                framed.countDown();
            }
        });
        if (player.open(clip) && framed.await(seconds, TimeUnit.SECONDS)) {
            return player;
        }
        player.close();
        return null;
    }
}
