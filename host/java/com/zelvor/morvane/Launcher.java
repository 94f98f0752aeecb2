package com.zelvor.morvane;

import java.util.HashSet;
import java.util.Set;

/** Hands URLs and e-mails to other programs: here they are only recorded. */
public class Launcher {
    private static final Set<String> installed = new HashSet<>();
    private static boolean emailAvailable = true;

    public static void openURL(String url) {
        ServiceCalls.record("Launcher.openURL", url);
    }

    public static boolean canOpenProgram(String program) {
        ServiceCalls.record("Launcher.canOpenProgram", program);
        synchronized (Launcher.class) {
            return installed.contains(program);
        }
    }

    public static void openEmail(String first, String second, String third) {
        ServiceCalls.record("Launcher.openEmail", first, second, third);
    }

    public static boolean canOpenEmail() {
        ServiceCalls.record("Launcher.canOpenEmail");
        synchronized (Launcher.class) {
            return emailAvailable;
        }
    }

    /** The programs canOpenProgram answers true for. */
    public static synchronized void setInstalled(String[] programs) {
        installed.clear();
        for (String p : programs) {
            installed.add(p);
        }
    }

    public static synchronized void setEmailAvailable(boolean available) {
        emailAvailable = available;
    }
}
