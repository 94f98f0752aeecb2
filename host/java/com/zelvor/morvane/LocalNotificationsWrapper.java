package com.zelvor.morvane;

import java.util.HashSet;
import java.util.Set;

/**
 * Scheduled notifications: recorded, and kept by id so that removal can answer.
 * fireReceived hands a notification to the engine from a thread of its own.
 */
public class LocalNotificationsWrapper {
    private static final Set<String> scheduled = new HashSet<>();

    public static void notifyAfter(int seconds, String id, String message) {
        ServiceCalls.record("LocalNotificationsWrapper.notifyAfter", seconds, id, message);
        synchronized (LocalNotificationsWrapper.class) {
            scheduled.add(id);
        }
    }

    public static boolean removeNotification(String id) {
        ServiceCalls.record("LocalNotificationsWrapper.removeNotification", id);
        synchronized (LocalNotificationsWrapper.class) {
            return scheduled.remove(id);
        }
    }

    public static void removeAllNotifications() {
        ServiceCalls.record("LocalNotificationsWrapper.removeAllNotifications");
        synchronized (LocalNotificationsWrapper.class) {
            scheduled.clear();
        }
    }

    public static void fireReceived(String text) {
        ServiceCalls.onOwnThread("LocalNotifications", () -> notificationReceived(text));
    }

    static native void notificationReceived(String text);
}
