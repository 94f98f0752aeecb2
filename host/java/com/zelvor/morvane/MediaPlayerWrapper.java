package com.zelvor.morvane;

/**
 * The video player shown over the game. Calls are recorded; the start and end of a
 * video are reported to the engine, from a thread of their own, by fireStarted and
 * fireEnded.
 */
public class MediaPlayerWrapper {
    private static long latestHandle;
    private static int played;

    public static void playWithPath(long handle, String path, boolean flag) {
        ServiceCalls.record("MediaPlayerWrapper.playWithPath", handle, path, flag);
        synchronized (MediaPlayerWrapper.class) {
            latestHandle = handle;
            ++played;
        }
    }

    /** The player that was last asked to play, or 0. */
    public static synchronized long latestHandle() {
        return latestHandle;
    }

    /** How many times a video was asked to play. */
    public static synchronized int played() {
        return played;
    }

    public static void show(long handle) {
        ServiceCalls.record("MediaPlayerWrapper.show", handle);
    }

    public static void hide(long handle) {
        ServiceCalls.record("MediaPlayerWrapper.hide", handle);
    }

    public static void closeAll(long handle) {
        ServiceCalls.record("MediaPlayerWrapper.closeAll", handle);
    }

    public static void fireStarted(long handle) {
        ServiceCalls.onOwnThread("MediaPlayer", () -> onVideoStarted(handle));
    }

    public static void fireEnded(long handle, int reason, float a, float b) {
        ServiceCalls.onOwnThread("MediaPlayer", () -> onVideoEnded(handle, reason, a, b));
    }

    static native void onVideoStarted(long handle);

    static native void onVideoEnded(long handle, int reason, float a, float b);
}
