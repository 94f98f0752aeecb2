package com.zelvor.morvane;

/** Seen only by the application's class loader, never by the system class loader. */
public class LoaderOnly {
    public static int answer() {
        return 42;
    }
}
