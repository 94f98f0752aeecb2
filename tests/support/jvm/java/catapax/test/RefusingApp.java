package catapax.test;

/** An application object whose sleep and profile methods throw. */
public class RefusingApp {
    public void allowSleep(boolean allow) {
        throw new IllegalStateException("no wake lock: " + allow);
    }

    public boolean isSilentProfile() {
        throw new SecurityException("profile hidden");
    }
}
