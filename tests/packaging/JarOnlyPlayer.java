import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import media.content.unknown.Handler;

/**
 * A program with nothing but the library's jar on its class path (run as a
 * single source file). "load": makes and closes a player, which loads
 * the native library. "play FILE SECONDS": plays the file to its end.
 * Prints the outcome; exit status 0 when it worked.
 */
public final class JarOnlyPlayer {
    public static void main(String[] args) throws Exception {
        if (args[0].equals("load")) {
            Handler.create().close();
            System.out.println("LOADED");
            return;
        }
        CountDownLatch ended = new CountDownLatch(1);
        Handler player = Handler.create();
        player.addListener(new Handler.Listener() {
            @Override public void stateChanged(Handler p, Handler.State state) {
                if (state == Handler.State.ENDED || state == Handler.State.FAILED) {
                    ended.countDown();
                }
            }

            @Override public void error(Handler p, String message, String detail) {
                System.out.println("ERROR " + message + " " + detail);
                ended.countDown();
            }
        });
        if (!player.open(args[1]) || !player.start()) {
            System.out.println("NOT STARTED " + player.getState());
            System.exit(1);
        }
        boolean done = ended.await(Long.parseLong(args[2]), TimeUnit.SECONDS);
        Handler.State state = player.getState();
        player.close();
        System.out.println(done && state == Handler.State.ENDED ? "PLAYED" : "NOT PLAYED " + state);
        System.exit(done && state == Handler.State.ENDED ? 0 : 1);
    }
}
