package com.zelvor.morvane;

/**
 * What the three ad wrapper stand-ins share: each call is journalled as
 * "Class.method(arg, ...)" (and throws when set to fail), callbacks reach the engine
 * from a thread of their own, and once destroy() has returned none follows.
 */
abstract class AdWrapperBase {
    protected final long handle;
    private boolean destroyed;
    private int callbacksRunning;

    AdWrapperBase(String publisherId, String zoneId, String position, long handle) {
        this.handle = handle;
        record("new", publisherId, zoneId, position);
    }

    protected final void record(String method, Object... args) {
        ServiceCalls.record(getClass().getSimpleName() + "." + method, args);
    }

    public void destroy() {
        synchronized (this) {
            destroyed = true;
            boolean interrupted = false;
            while (callbacksRunning > 0) {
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
        record("destroy");
    }

    /** Runs the callback on a thread of its own and waits for it; nothing after destroy. */
    protected final void fire(String name, Runnable callback) {
        synchronized (this) {
            if (destroyed) {
                return;
            }
            ++callbacksRunning;
        }
        try {
            ServiceCalls.onOwnThread(name, callback);
        } finally {
            synchronized (this) {
                --callbacksRunning;
                notifyAll();
            }
        }
    }
}
