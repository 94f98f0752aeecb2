package com.flurry.android;

import android.content.Context;
import android.location.Criteria;
import com.zelvor.morvane.ServiceCalls;
import java.util.Map;
import java.util.TreeMap;

/**
 * Stand-in of the outside analytics agent: records every call in the service journal,
 * event parameters in key order, and sends nothing.
 */
public final class FlurryAgent {
    private FlurryAgent() {
    }

    public static void setUseHttps(boolean useHttps) {
        ServiceCalls.record("FlurryAgent.setUseHttps", useHttps);
    }

    public static void setLocationCriteria(Criteria criteria) {
        ServiceCalls.record("FlurryAgent.setLocationCriteria", criteria.getAccuracy());
    }

    public static int getAgentVersion() {
        ServiceCalls.record("FlurryAgent.getAgentVersion");
        return 1;
    }

    public static void onStartSession(Context context, String apiKey) {
        ServiceCalls.record("FlurryAgent.onStartSession", context != null, apiKey);
    }

    public static void onEndSession(Context context) {
        ServiceCalls.record("FlurryAgent.onEndSession", context != null);
    }

    public static void onEvent(String name, Map<String, String> parameters) {
        ServiceCalls.record("FlurryAgent.onEvent", name, new TreeMap<>(parameters));
    }
}
