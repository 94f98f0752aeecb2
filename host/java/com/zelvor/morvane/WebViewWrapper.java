package com.zelvor.morvane;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * Stand-in of the page view shown over the game. Every call the engine makes is
 * journalled as "method(arg, ...)"; a named method can be made to throw after it was
 * journalled. Page events reach the engine from a thread of their own through
 * firePageLoaded, fireLinkClicked and fireCallNative, which wait for the engine's
 * answer. Once destroy() has returned no callback with this view's handle follows.
 */
public class WebViewWrapper {
    private static final List<String> calls = new ArrayList<>();
    private static final Set<String> failing = new HashSet<>();
    private static WebViewWrapper latest;
    private static int made;
    private static String javaScriptAnswer = "";

    private final long handle;
    private String loaded;
    private boolean destroyed;
    private int callbacksRunning;
    private final ThreadLocal<Boolean> onCallbackThread = ThreadLocal.withInitial(() -> Boolean.FALSE);

    public WebViewWrapper(int x, int y, int width, int height, boolean flag, long handle) {
        this.handle = handle;
        record("new", x, y, width, height, flag);
        synchronized (WebViewWrapper.class) {
            latest = this;
            ++made;
        }
    }

    public void destroy() {
        record("destroy");
        synchronized (this) {
            destroyed = true;
            // A callback that destroys its own view must not wait for itself.
            boolean interrupted = false;
            while (callbacksRunning > (onCallbackThread.get() ? 1 : 0)) {
                try {
                    wait();
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }

    public void loadUrl(String url) {
        record("loadUrl", url);
        synchronized (this) {
            loaded = url;
        }
    }

    public void reload() {
        record("reload");
    }

    public void show() {
        record("show");
    }

    public void hide() {
        record("hide");
    }

    public void setPosition(int x, int y) {
        record("setPosition", x, y);
    }

    public void setSize(int width, int height) {
        record("setSize", width, height);
    }

    public String executeJavaScript(String script) {
        record("executeJavaScript", script);
        synchronized (WebViewWrapper.class) {
            return javaScriptAnswer;
        }
    }

    public void asyncExecuteJavaScript(String script) {
        record("asyncExecuteJavaScript", script);
    }

    // Test controls ---------------------------------------------------------

    /** The view constructed last, or null. */
    public static synchronized WebViewWrapper latest() {
        return latest;
    }

    /** How many views were constructed. */
    public static synchronized int made() {
        return made;
    }

    /** The journal since the last take, one call per line, and forgets it. */
    public static synchronized String takeCalls() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }

    /** From now on the method throws after it was journalled, or stops throwing. */
    public static synchronized void setFailing(String method, boolean fail) {
        if (fail) {
            failing.add(method);
        } else {
            failing.remove(method);
        }
    }

    /** What executeJavaScript answers from now on (null allowed). */
    public static synchronized void setJavaScriptAnswer(String answer) {
        javaScriptAnswer = answer;
    }

    public static synchronized void reset() {
        calls.clear();
        failing.clear();
        latest = null;
        javaScriptAnswer = "";
    }

    public long handle() {
        return handle;
    }

    /** The URL last given to loadUrl, or null. */
    public synchronized String loadedUrl() {
        return loaded;
    }

    public void firePageLoaded(boolean ok, String url) {
        onOwnThread(() -> {
            urlLoadedCallback(handle, ok, url);
            return 0;
        });
    }

    /** The link verdict, or -2 when the view was destroyed and nothing was called. */
    public int fireLinkClicked(String url) {
        return onOwnThread(() -> linkClickedCallback(handle, url));
    }

    public void fireCallNative(String text) {
        onOwnThread(() -> {
            callNativeFunction(handle, text);
            return 0;
        });
    }

    private interface Callback {
        int run();
    }

    private int onOwnThread(Callback callback) {
        int[] result = {-2};
        Thread thread = new Thread(() -> {
            synchronized (this) {
                if (destroyed) {
                    return;
                }
                ++callbacksRunning;
            }
            onCallbackThread.set(Boolean.TRUE);
            try {
                result[0] = callback.run();
            } finally {
                synchronized (this) {
                    --callbacksRunning;
                    notifyAll();
                }
            }
        }, "WebViewWrapper");
        thread.start();
        boolean interrupted = false;
        while (thread.isAlive()) {
            try {
                thread.join();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
        return result[0];
    }

    private static void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; ++i) {
            if (i > 0) {
                line.append(", ");
            }
            line.append(args[i]);
        }
        line.append(')');
        synchronized (WebViewWrapper.class) {
            calls.add(line.toString());
            if (failing.contains(method)) {
                throw new IllegalStateException(method + " refused");
            }
        }
    }

    private native void urlLoadedCallback(long handle, boolean ok, String url);

    private native int linkClickedCallback(long handle, String url);

    private native void callNativeFunction(long handle, String text);
}
