package com.zelvor.morvane;

/** Stand-in of the ad SDK's switches. */
public final class AdsUtils {
    private AdsUtils() {
    }

    public static void enableLog(boolean enable) {
        ServiceCalls.record("AdsUtils.enableLog", enable);
    }
}
