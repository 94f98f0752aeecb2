package com.zelvor.morvane;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * Journal of the calls the engine makes into the platform-service stand-ins, one line
 * per call as "Class.method(arg, ...)", and a switch that makes a named method throw
 * after it was recorded. Service callbacks into the engine run on threads of their own.
 */
public final class ServiceCalls {
    private static final List<String> calls = new ArrayList<>();
    private static final Set<String> failing = new HashSet<>();

    private ServiceCalls() {
    }

    /** Notes the call; throws IllegalStateException when the method was set to fail. */
    public static void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; ++i) {
            if (i > 0) {
                line.append(", ");
            }
            line.append(args[i]);
        }
        line.append(')');
        synchronized (ServiceCalls.class) {
            calls.add(line.toString());
            if (failing.contains(method)) {
                throw new IllegalStateException(method + " refused");
            }
        }
    }

    /** The calls since the last take, one per line, and forgets them. */
    public static synchronized String take() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }

    /** From now on the method ("Class.method") throws, or stops throwing. */
    public static synchronized void setFailing(String method, boolean fail) {
        if (fail) {
            failing.add(method);
        } else {
            failing.remove(method);
        }
    }

    public static synchronized void reset() {
        calls.clear();
        failing.clear();
    }

    /** Runs the callback on a new thread and waits until it has returned. */
    static void onOwnThread(String name, Runnable callback) {
        Thread thread = new Thread(callback, name);
        thread.start();
        try {
            thread.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(name + " interrupted", e);
        }
    }
}
