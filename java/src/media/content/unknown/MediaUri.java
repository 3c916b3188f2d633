package media.content.unknown;

import java.io.File;
import java.net.URI;
import java.net.URISyntaxException;

/** What {@link Handler} hands the library for a URI or a path given by an application. */
final class MediaUri {
    private MediaUri() {}

    /* A URI for playbin, or null with the reason in problem[0]. */
    static String toUri(String uriOrPath, String[] problem) {
        if (uriOrPath == null || uriOrPath.isEmpty()) {
            problem[0] = "No media given";
            return null;
        }
        if (!uriOrPath.matches("[A-Za-z][A-Za-z0-9+.-]*:.*") || uriOrPath.matches("[A-Za-z]:\\\\.*")) {
            File file = new File(uriOrPath).getAbsoluteFile();
            if (!file.isFile()) {
                problem[0] = "No such file: " + file;
                return null;
            }
            return file.toURI().toString();
        }
        URI uri;
        try {
            uri = new URI(uriOrPath);
        } catch (URISyntaxException e) {
            problem[0] = "Malformed URI: " + e.getMessage();
            return null;
        }
        if ("file".equalsIgnoreCase(uri.getScheme())) {
            File file;
            try {
                file = new File(uri);
            } catch (IllegalArgumentException e) {
                problem[0] = "Malformed URI: " + uriOrPath + ": " + e.getMessage();
                return null;
            }
            if (!file.isFile()) {
                problem[0] = "No such file: " + file;
                return null;
            }
        } else if (uri.isOpaque() || uri.getRawSchemeSpecificPart().isEmpty()) {
            problem[0] = "Malformed URI: " + uriOrPath;
            return null;
        }
        return uriOrPath;
    }
}
