package com.zelvor.morvane;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Reads packaged assets from the bundle folder named by the system property
 * "catapax.bundle" (read on every call; the current folder when unset).
 */
public class FileReader {
    /** The whole asset, or null when there is none; read errors are thrown. */
    public static byte[] readFile(String path) throws IOException {
        Path root = Paths.get(System.getProperty("catapax.bundle", ".")).toAbsolutePath().normalize();
        Path file = root.resolve(path).normalize();
        // A package holds nothing outside itself.
        if (!file.startsWith(root) || Files.notExists(file)) {
            return null;
        }
        return Files.readAllBytes(file);
    }
}
