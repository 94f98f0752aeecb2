package catapax.test;

/** Java ends of the JNI layer's tests. */
public class Probe {
    private final int value;

    public Probe(int value) {
        this.value = value;
    }

    public Probe(String text) {
        if (text == null) {
            throw new IllegalArgumentException("no text");
        }
        this.value = text.length();
    }

    public int value() {
        return value;
    }

    public boolean isAbove(int limit) {
        return value > limit;
    }

    public void fail(String message) {
        throw new IllegalStateException(message);
    }

    public static int add(int a, int b) {
        return a + b;
    }

    public static long scale(long a, float factor) {
        return (long) (a * factor);
    }

    public static float half(float a) {
        return a / 2;
    }

    public static boolean negate(boolean b) {
        return !b;
    }

    public static String echo(String s) {
        return s;
    }

    public static Object nothing() {
        return null;
    }

    public static byte[] bytes(int n) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; ++i) {
            b[i] = (byte) (i * 37 + 200);
        }
        return b;
    }

    public static int[] ints(int n) {
        int[] a = new int[n];
        for (int i = 0; i < n; ++i) {
            a[i] = i * -100003;
        }
        return a;
    }

    /** A string of the given UTF-16 units, for texts that modified UTF-8 spells its own way. */
    public static String chars(char[] units) {
        return new String(units);
    }

    public static void raise(String message) {
        throw new IllegalArgumentException(message);
    }

    public static void raiseUnprintable() {
        throw new Unprintable();
    }

    public static void raiseNoText() {
        throw new NoText();
    }

    /** Its description fails with another of its kind, and so on. */
    public static final class Unprintable extends RuntimeException {
        private static final long serialVersionUID = 1;

        @Override
        public String toString() {
            throw new Unprintable();
        }
    }

    public static final class NoText extends RuntimeException {
        private static final long serialVersionUID = 1;

        @Override
        public String toString() {
            return "";
        }
    }

    /** The current thread, to ask later whether it is still attached. */
    public static Thread currentThread() {
        return Thread.currentThread();
    }
}
