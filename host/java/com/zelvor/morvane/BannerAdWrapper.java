package com.zelvor.morvane;

/** Stand-in of the platform SDK's banner ad. */
public class BannerAdWrapper extends AdWrapperBase {
    private static BannerAdWrapper latest;

    public BannerAdWrapper(String publisherId, String zoneId, String position, long handle) {
        super(publisherId, zoneId, position, handle);
        synchronized (BannerAdWrapper.class) {
            latest = this;
        }
    }

    public void show() {
        record("show");
    }

    public void hide() {
        record("hide");
    }

    public void request() {
        record("request");
    }

    public void setTargetingParams(String params) {
        record("setTargetingParams", params);
    }

    private native void onBannerAdWasHidden(long handle);

    private native void onBannerAdSizeChanged(long handle, int width, int height);

    private native void onBannerAdClicked(long handle, String network);

    private native void onBannerAdShown(long handle, String network);

    private native void onBannerAdRequestCompleted(long handle, boolean success, String network);

    // Test controls ---------------------------------------------------------

    public static synchronized BannerAdWrapper latest() {
        return latest;
    }

    public void fireHidden() {
        fire("banner hidden", () -> onBannerAdWasHidden(handle));
    }

    public void fireSizeChanged(int width, int height) {
        fire("banner size", () -> onBannerAdSizeChanged(handle, width, height));
    }

    public void fireClicked(String network) {
        fire("banner clicked", () -> onBannerAdClicked(handle, network));
    }

    public void fireShown(String network) {
        fire("banner shown", () -> onBannerAdShown(handle, network));
    }

    public void fireRequestCompleted(boolean success, String network) {
        fire("banner request", () -> onBannerAdRequestCompleted(handle, success, network));
    }
}
