package media.content.unknown;

import com.sun.net.httpserver.HttpServer;

import java.io.IOException;
import java.net.InetSocketAddress;
import java.util.concurrent.Executors;

/** The tests' HTTP servers: on 127.0.0.1, a free port, daemon threads. */
final class LocalHttp {
    private LocalHttp() {}

    /** A server not yet started: the caller adds its contexts and starts it. */
    static HttpServer create() throws IOException {
        HttpServer server = HttpServer.create(new InetSocketAddress("127.0.0.1", 0), 0);
        server.setExecutor(Executors.newCachedThreadPool(r -> {
            Thread t = new Thread(r, "test-http");
            t.setDaemon(true);
            return t;
        }));
        return server;
    }
}
