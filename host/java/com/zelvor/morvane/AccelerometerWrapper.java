package com.zelvor.morvane;

/** The acceleration sensor: values are set by tests; start and stop are recorded. */
public class AccelerometerWrapper {
    private static final float[] raw = {0, 0, -9.81f};
    private static final float[] filtered = {0, 0, -9.81f};

    public static void start() {
        ServiceCalls.record("AccelerometerWrapper.start");
    }

    public static void stop() {
        ServiceCalls.record("AccelerometerWrapper.stop");
    }

    public static float getX() {
        return read("getX", raw, 0);
    }

    public static float getY() {
        return read("getY", raw, 1);
    }

    public static float getZ() {
        return read("getZ", raw, 2);
    }

    public static float getFilteredX() {
        return read("getFilteredX", filtered, 0);
    }

    public static float getFilteredY() {
        return read("getFilteredY", filtered, 1);
    }

    public static float getFilteredZ() {
        return read("getFilteredZ", filtered, 2);
    }

    public static synchronized void setValues(float x, float y, float z, float fx, float fy, float fz) {
        raw[0] = x;
        raw[1] = y;
        raw[2] = z;
        filtered[0] = fx;
        filtered[1] = fy;
        filtered[2] = fz;
    }

    private static float read(String name, float[] values, int axis) {
        ServiceCalls.record("AccelerometerWrapper." + name);
        synchronized (AccelerometerWrapper.class) {
            return values[axis];
        }
    }
}
