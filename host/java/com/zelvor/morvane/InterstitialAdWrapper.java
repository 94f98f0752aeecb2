package com.zelvor.morvane;

/** Stand-in of the platform SDK's interstitial ad, which the program cannot hide. */
public class InterstitialAdWrapper extends AdWrapperBase {
    private static InterstitialAdWrapper latest;

    public InterstitialAdWrapper(String publisherId, String zoneId, String position, long handle) {
        super(publisherId, zoneId, position, handle);
        synchronized (InterstitialAdWrapper.class) {
            latest = this;
        }
    }

    public void show() {
        record("show");
    }

    public void request() {
        record("request");
    }

    public void setTargetingParams(String params) {
        record("setTargetingParams", params);
    }

    private native void onInterstitialAdHidden(long handle);

    private native void onInterstitialAdClicked(long handle, String network);

    private native void onInterstitialAdShown(long handle, String network);

    private native void onInterstitialAdRequestCompleted(long handle, boolean success, String network);

    // Test controls ---------------------------------------------------------

    public static synchronized InterstitialAdWrapper latest() {
        return latest;
    }

    public void fireHidden() {
        fire("interstitial hidden", () -> onInterstitialAdHidden(handle));
    }

    public void fireClicked(String network) {
        fire("interstitial clicked", () -> onInterstitialAdClicked(handle, network));
    }

    public void fireShown(String network) {
        fire("interstitial shown", () -> onInterstitialAdShown(handle, network));
    }

    public void fireRequestCompleted(boolean success, String network) {
        fire("interstitial request", () -> onInterstitialAdRequestCompleted(handle, success, network));
    }
}
