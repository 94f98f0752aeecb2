package com.zelvor.morvane;

import android.content.Context;
import java.io.File;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.List;

/**
 * The application object. Its class loader sees the classes of the class path and of
 * the folders and jars listed in the system property "catapax.appClassPath", as the
 * application's own loader does on a device where a plain JNI lookup sees less.
 */
public class App extends Context {
    private static final App instance = new App();

    private volatile boolean sleepAllowed = true;
    private volatile boolean silentProfile = Boolean.getBoolean("catapax.silentProfile");
    private ClassLoader classLoader;

    public static App getInstance() {
        return instance;
    }

    public void allowSleep(boolean allow) {
        sleepAllowed = allow;
    }

    public boolean isSleepAllowed() {
        return sleepAllowed;
    }

    public boolean isSilentProfile() {
        return silentProfile;
    }

    public void setSilentProfile(boolean silent) {
        silentProfile = silent;
    }

    public synchronized ClassLoader getClassLoader() {
        if (classLoader == null) {
            classLoader = new AppClassLoader(appClassPath(), App.class.getClassLoader());
        }
        return classLoader;
    }

    private static URL[] appClassPath() {
        List<URL> urls = new ArrayList<>();
        String path = System.getProperty("catapax.appClassPath", "");
        for (String entry : path.split(File.pathSeparator)) {
            if (entry.isEmpty()) {
                continue;
            }
            try {
                urls.add(new File(entry).toURI().toURL());
            } catch (MalformedURLException e) {
                throw new IllegalArgumentException("catapax.appClassPath: " + entry, e);
            }
        }
        return urls.toArray(new URL[0]);
    }

    /** Takes class names in slash form too, as the device's loader does. */
    static final class AppClassLoader extends URLClassLoader {
        AppClassLoader(URL[] urls, ClassLoader parent) {
            super(urls, parent);
        }

        @Override
        protected Class<?> findClass(String name) throws ClassNotFoundException {
            String binaryName = name.replace('/', '.');
            Class<?> loaded = findLoadedClass(binaryName);
            if (loaded != null) {
                return loaded;
            }
            try {
                return getParent().loadClass(binaryName);
            } catch (ClassNotFoundException e) {
                return super.findClass(binaryName);
            }
        }
    }
}
