package com.zelvor.morvane;

/** The engine's entry points, called on the renderer thread. */
public class MyLegacyRenderer {
    public native boolean nativeInit(int width, int height, String appDataPath);

    public native boolean nativeUpdate();

    public native void nativeInput(int action, float x, float y, int pointerId);

    public native void nativeKeyInput(int keyCode, int down, int character);

    public native boolean nativeResize(int width, int height);

    public native void nativePause();

    public native void nativeResume();

    public native void nativeDeinit();

    public native void nativeLoadFromUrl(String url);

    public native int nativeGetPossibleOrientations();
}
