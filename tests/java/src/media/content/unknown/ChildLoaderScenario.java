package media.content.unknown;

import java.io.File;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/**
 * A scenario of ResilienceTest in a JVM without tessel.jar on its class
 * path: it names the library's classes only through reflection, so that
 * they come from the child loader alone. Args: the jar and a clip.
 */
public final class ChildLoaderScenario {
    private ChildLoaderScenario() {}

    /**
     * tessel.jar loaded by a child class loader (not on the class path):
     * the library's call-backs reach that Handler.
     */
    public static void main(String[] args) throws Exception {
        File jar = new File(args[0]), clip = new File(args[1]);
        try (URLClassLoader loader = new URLClassLoader(new URL[] {jar.toURI().toURL()},
                ClassLoader.getSystemClassLoader())) {
            Class<?> handler = Class.forName("media.content.unknown.Handler", true, loader);
            Class<?> listenerType = Class.forName("media.content.unknown.Handler$Listener", true, loader);
            if (handler.getClassLoader() != loader) {
                System.out.println("FAILED: Handler came from " + handler.getClassLoader());
                System.exit(1);
            }
            AtomicLong sizes = new AtomicLong(), frames = new AtomicLong();
            CountDownLatch framed = new CountDownLatch(1);
            Object listener = Proxy.newProxyInstance(loader, new Class<?>[] {listenerType}, (proxy, m, a) -> {
                if (m.getName().equals("sizeChanged")) {
                    sizes.incrementAndGet();
                } else if (m.getName().equals("frameUpdated")) {
                    frames.incrementAndGet();
                    framed.countDown();
                } else if (m.isDefault()) {
                    return null;
                } else if (m.getName().equals("hashCode")) {
                    return System.identityHashCode(proxy);
                } else if (m.getName().equals("equals")) {
                    return proxy == a[0];
                } else if (m.getName().equals("toString")) {
                    return "listener";
                }
                return null;
            });
            Object player = handler.getMethod("create").invoke(null);
            handler.getMethod("addListener", listenerType).invoke(player, listener);
            boolean opened = (Boolean) handler.getMethod("open", String.class).invoke(player, clip.getPath());
            boolean gotFrame = framed.await(30, TimeUnit.SECONDS);
            Method start = handler.getMethod("start");
            boolean started = (Boolean) start.invoke(player);
            Thread.sleep(1000);
            handler.getMethod("close").invoke(player);
            System.out.flush();
            System.out.printf("RESULT childLoader opened=%b frame=%b started=%b sizes=%d frames=%d%n", opened,
                gotFrame, started, sizes.get(), frames.get());
        }
        System.out.flush();
        System.exit(0);
    }

}
