package com.zelvor.morvane;

/** The device's identifier; settable, and null or empty for a device that offers none. */
public class DeviceIDCreator {
    private static String uniqueId = "catapax-desktop-0001";

    public static synchronized String getUniqueId() {
        ServiceCalls.record("DeviceIDCreator.getUniqueId");
        return uniqueId;
    }

    public static synchronized void setUniqueId(String id) {
        uniqueId = id;
    }
}
