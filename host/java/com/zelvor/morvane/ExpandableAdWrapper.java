package com.zelvor.morvane;

/** Stand-in of the platform SDK's expandable banner ad. */
public class ExpandableAdWrapper extends AdWrapperBase {
    private static ExpandableAdWrapper latest;

    public ExpandableAdWrapper(String publisherId, String zoneId, String position, long handle) {
        super(publisherId, zoneId, position, handle);
        synchronized (ExpandableAdWrapper.class) {
            latest = this;
        }
    }

    public void show() {
        record("show");
    }

    public void request() {
        record("request");
    }

    public void hide() {
        record("hide");
    }

    public void setTargetingParams(String params) {
        record("setTargetingParams", params);
    }

    private native void onExpandableAdWillExpand(long handle);

    private native void onExpandableAdWasHidden(long handle);

    private native void onExpandableAdSizeChanged(long handle, int width, int height);

    private native void onExpandableAdClicked(long handle, String network);

    private native void onExpandableAdShown(long handle, String network);

    private native void onExpandableAdRequestCompleted(long handle, boolean success, String network);

    // Test controls ---------------------------------------------------------

    public static synchronized ExpandableAdWrapper latest() {
        return latest;
    }

    public void fireWillExpand() {
        fire("expandable expand", () -> onExpandableAdWillExpand(handle));
    }

    public void fireHidden() {
        fire("expandable hidden", () -> onExpandableAdWasHidden(handle));
    }

    public void fireSizeChanged(int width, int height) {
        fire("expandable size", () -> onExpandableAdSizeChanged(handle, width, height));
    }

    public void fireClicked(String network) {
        fire("expandable clicked", () -> onExpandableAdClicked(handle, network));
    }

    public void fireShown(String network) {
        fire("expandable shown", () -> onExpandableAdShown(handle, network));
    }

    public void fireRequestCompleted(boolean success, String network) {
        fire("expandable request", () -> onExpandableAdRequestCompleted(handle, success, network));
    }
}
