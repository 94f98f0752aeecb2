package com.zelvor.morvane;

/**
 * Push messages: the switch is recorded; fireToken and fireMessage hand a registration
 * token or a message to the engine from a thread of their own.
 */
public class RemoteNotificationsClientWrapper {
    private static boolean platformSettings;

    public static void setEnabled(boolean enabled) {
        ServiceCalls.record("RemoteNotificationsClientWrapper.setEnabled", enabled);
    }

    public static boolean areSettingsProvidedByThePlatform() {
        ServiceCalls.record("RemoteNotificationsClientWrapper.areSettingsProvidedByThePlatform");
        synchronized (RemoteNotificationsClientWrapper.class) {
            return platformSettings;
        }
    }

    public static synchronized void setSettingsProvidedByThePlatform(boolean provided) {
        platformSettings = provided;
    }

    public static void fireToken(String token) {
        ServiceCalls.onOwnThread("RemoteNotifications", () -> announceRemoteRegistrationID(token));
    }

    public static void fireMessage(String message) {
        ServiceCalls.onOwnThread("RemoteNotifications", () -> announceRemoteMessage(message));
    }

    static native void announceRemoteRegistrationID(String token);

    static native void announceRemoteMessage(String message);
}
