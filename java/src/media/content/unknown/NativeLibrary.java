package media.content.unknown;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.URISyntaxException;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Properties;

/*
 * Finds and loads libtesselplugin.so, once, from Handler's static initializer.
 *
 * Order, first that has it wins:
 *   1. the system property tessel.library.path: the library file, or a folder
 *      holding it (set but missing: an error, no further search);
 *   2. the folder of the jar that holds this class (an installed tree keeps
 *      the jars and the libraries together);
 *   3. java.library.path;
 *   4. the copy inside the jar for this OS and architecture
 *      (/native/<os>-<arch>/, listed with its SHA-256 sums in
 *      /native/natives.properties), extracted once to
 *      $XDG_CACHE_HOME/tessel/<version>-<checksum>/<os>-<arch>/ (default
 *      ~/.cache/tessel/...). libtesselplugin.so finds libtesselplatform.so.N
 *      beside it through its $ORIGIN RUNPATH, so both go to one folder.
 *
 * Extraction is safe against other JVMs doing the same at the same time
 * (each writes a temporary file in the target folder and renames it into
 * place atomically, so a reader sees a whole file or none) and against a
 * cached file that was changed (every file's SHA-256 is checked before the
 * library is loaded; a file that differs is extracted again).
 */
final class NativeLibrary {

    static final String PATH_PROPERTY = "tessel.library.path";
    static final String RESOURCE_ROOT = "/native/";
    static final String INDEX = RESOURCE_ROOT + "natives.properties";
    private static final String LIBRARY = "tesselplugin";

    /* Whether the library is loaded; guarded by the class lock. */
    private static boolean loaded;

    private NativeLibrary() {
    }

    /* Loads the library the first time; later calls return at once. Called
     * from the static initializers of Handler and NativeLog. */
    static synchronized void load() {
        if (!loaded) {
            find();
            loaded = true;
        }
    }

    private static void find() {
        String explicit = System.getProperty(PATH_PROPERTY);
        if (explicit != null && !explicit.isEmpty()) {
            File file = new File(explicit);
            if (file.isDirectory()) {
                file = new File(file, System.mapLibraryName(LIBRARY));
            }
            if (!file.isFile()) {
                throw new UnsatisfiedLinkError(PATH_PROPERTY + "=" + explicit + ": no "
                        + System.mapLibraryName(LIBRARY) + " there");
            }
            System.load(file.getAbsolutePath());
            return;
        }
        File beside = besideJar();
        if (beside != null && beside.isFile()) {
            System.load(beside.getAbsolutePath());
            return;
        }
        UnsatisfiedLinkError notOnPath;
        try {
            System.loadLibrary(LIBRARY);
            return;
        } catch (UnsatisfiedLinkError e) {
            notOnPath = e;
        }
        Properties index = readIndex();
        if (index == null) {
            throw notOnPath;
        }
        String platform = platform();
        String files = index.getProperty(platform + ".files");
        if (files == null) {
            throw new UnsatisfiedLinkError("no " + System.mapLibraryName(LIBRARY) + " for " + platform
                    + " (os.name " + System.getProperty("os.name") + ", os.arch "
                    + System.getProperty("os.arch") + "): this jar carries "
                    + index.getProperty("platforms", "none") + "; set " + PATH_PROPERTY
                    + " or java.library.path to a library built for this machine");
        }
        Path folder = extract(index, platform, files.trim().split("\\s+"));
        System.load(folder.resolve(System.mapLibraryName(LIBRARY)).toString());
    }

    /* The library in the folder of the jar that holds this class, or null. */
    private static File besideJar() {
        try {
            File jar = new File(NativeLibrary.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            return new File(jar.getParentFile(), System.mapLibraryName(LIBRARY));
        } catch (RuntimeException | URISyntaxException e) {
            return null; // no code source (or not a file): only the other places can have it
        }
    }

    private static Properties readIndex() {
        try (InputStream in = NativeLibrary.class.getResourceAsStream(INDEX)) {
            if (in == null) {
                return null;
            }
            Properties index = new Properties();
            index.load(in);
            return index;
        } catch (IOException e) {
            throw linkError("cannot read " + INDEX, e);
        }
    }

    /* "linux-x86_64", "linux-armhf", or the raw names for anything else,
     * which then matches no entry of the index. */
    static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT).replace(' ', '_');
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        switch (arch) {
            case "amd64":
            case "x86_64":
                arch = "x86_64";
                break;
            case "arm":
            case "armv7l":
            case "armhf":
                // A 32-bit ARM JVM on Linux: Debian's armhf (hard-float) is
                // the one ARM ABI the library is built for.
                arch = "armhf";
                break;
            default:
                break;
        }
        return os + "-" + arch;
    }

    /* The folder holding every file of the platform, each checked against
     * its SHA-256; files that are missing or differ are extracted again. */
    private static Path extract(Properties index, String platform, String[] files) {
        String version = index.getProperty("version", "unknown");
        String checksum = index.getProperty("checksum", "unknown");
        Path folder = cacheRoot().resolve(version + "-" + checksum).resolve(platform);
        try {
            createPrivateFolders(folder);
            for (String name : files) {
                String want = index.getProperty(platform + "/" + name + ".sha256");
                if (want == null || name.contains("/") || name.startsWith(".")) {
                    throw new UnsatisfiedLinkError(INDEX + ": bad entry for " + platform + "/" + name);
                }
                Path target = folder.resolve(name);
                if (Files.isRegularFile(target) && want.equalsIgnoreCase(sha256(target))) {
                    continue;
                }
                String resource = RESOURCE_ROOT + platform + "/" + name;
                Path temp = Files.createTempFile(folder, "." + name + ".", ".part");
                try {
                    try (InputStream in = NativeLibrary.class.getResourceAsStream(resource);
                         OutputStream out = Files.newOutputStream(temp)) {
                        if (in == null) {
                            throw new UnsatisfiedLinkError("the jar lacks " + resource);
                        }
                        in.transferTo(out);
                    }
                    String got = sha256(temp);
                    if (!want.equalsIgnoreCase(got)) {
                        throw new UnsatisfiedLinkError(resource + ": SHA-256 " + got + ", the index says " + want);
                    }
                    moveIntoPlace(temp, target);
                } finally {
                    Files.deleteIfExists(temp);
                }
                if (!want.equalsIgnoreCase(sha256(target))) {
                    throw new UnsatisfiedLinkError(target + " changed while it was being extracted");
                }
            }
        } catch (IOException e) {
            throw linkError("cannot extract the native library for " + platform + " to " + folder, e);
        }
        return folder;
    }

    private static void moveIntoPlace(Path temp, Path target) throws IOException {
        try {
            Files.move(temp, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } catch (AtomicMoveNotSupportedException e) {
            throw new IOException("the cache folder " + target.getParent() + " cannot rename atomically", e);
        }
    }

    /* $XDG_CACHE_HOME/tessel, or ~/.cache/tessel. */
    private static Path cacheRoot() {
        String xdg = System.getenv("XDG_CACHE_HOME");
        Path base = xdg != null && xdg.startsWith("/")
                ? Paths.get(xdg)
                : Paths.get(System.getProperty("user.home"), ".cache");
        return base.resolve("tessel");
    }

    /* Folders this user alone may write (rwx------), where the file system
     * supports it. */
    private static void createPrivateFolders(Path folder) throws IOException {
        List<Path> missing = new ArrayList<>();
        for (Path p = folder; p != null && !Files.isDirectory(p); p = p.getParent()) {
            missing.add(0, p);
        }
        for (Path p : missing) {
            try {
                Files.createDirectory(p, PosixFilePermissions.asFileAttribute(
                        PosixFilePermissions.fromString("rwx------")));
            } catch (FileAlreadyExistsException raced) {
                // another JVM made it meanwhile
            } catch (UnsupportedOperationException noPosix) {
                Files.createDirectories(p);
            }
        }
    }

    static String sha256(Path file) throws IOException {
        MessageDigest digest;
        try {
            digest = MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("every Java platform has SHA-256", e);
        }
        try (InputStream in = Files.newInputStream(file)) {
            byte[] buffer = new byte[65536];
            for (int n; (n = in.read(buffer)) > 0; ) {
                digest.update(buffer, 0, n);
            }
        }
        StringBuilder hex = new StringBuilder();
        for (byte b : digest.digest()) {
            hex.append(String.format("%02x", b));
        }
        return hex.toString();
    }

    private static UnsatisfiedLinkError linkError(String message, Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError(message + ": " + cause);
        error.initCause(cause);
        return error;
    }
}
