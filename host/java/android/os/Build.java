package android.os;

/** The platform's build description; the desktop values can be replaced by tests. */
public class Build {
    public static String MANUFACTURER = "Catapax";
    public static String MODEL = "Desktop stand-in";

    private Build() {
    }

    public static class VERSION {
        public static String RELEASE = "4.4.2";

        private VERSION() {
        }
    }
}
