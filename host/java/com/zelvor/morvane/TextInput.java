package com.zelvor.morvane;

/**
 * Stand-in of the soft keyboard: records each show and hide request and remembers
 * whether the keyboard is up. Typed characters reach the engine as key-downs
 * through the renderer's nativeKeyInput (see RendererDriver).
 */
public class TextInput {
    private static boolean shown;

    public static void enableTextInput(boolean enable) {
        ServiceCalls.record("TextInput.enableTextInput", enable);
        synchronized (TextInput.class) {
            shown = enable;
        }
    }

    public static synchronized boolean isShown() {
        return shown;
    }
}
