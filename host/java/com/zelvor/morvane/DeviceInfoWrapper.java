package com.zelvor.morvane;

/** The screen's density; settable. */
public class DeviceInfoWrapper {
    private static int ppi = 160;

    public static synchronized int getPPI() {
        ServiceCalls.record("DeviceInfoWrapper.getPPI");
        return ppi;
    }

    public static synchronized void setPPI(int value) {
        ppi = value;
    }
}
