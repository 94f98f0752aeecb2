package android.location;

import com.zelvor.morvane.ServiceCalls;

/** Location criteria as the platform has them; the accuracy set is recorded. */
public class Criteria {
    public static final int ACCURACY_FINE = 1;
    public static final int ACCURACY_COARSE = 2;

    private int accuracy;

    public void setAccuracy(int accuracy) {
        ServiceCalls.record("Criteria.setAccuracy", accuracy);
        this.accuracy = accuracy;
    }

    public int getAccuracy() {
        return accuracy;
    }
}
