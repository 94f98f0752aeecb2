package com.zelvor.morvane;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * Stand-in of the GL surface view's renderer thread. Whoever calls it must have the GL
 * context current; every entry point of the engine is called on that one thread, as
 * on a device, and the input scripted for a frame is delivered just before it.
 *
 * A script has one event per line, "frame command arguments" ('#' starts a comment):
 * down|move|up|outside x y [pointer], cancel, key keyCode down character,
 * text characters (each one typed as a key-down), pause, resume, resize width height,
 * url text. Frames count from 0.
 *
 * The latest page view and video player get their callbacks through: page-loaded ok
 * [url] (url: the one the view last loaded), page-link url (prints the verdict),
 * page-call text, video-started, video-ended reason [position duration]. await-page n
 * holds the events after it until n page views were made and the latest one loaded a
 * URL; await-video n until n videos were asked to play. Held frames sleep 10 ms, so
 * the frame count bounds the wait. Page and video events go one a frame, the later ones
 * in the frames after.
 *
 * input() takes the same line without its frame and delivers it at once: the windowed
 * host's mouse and keyboard.
 */
public class RendererDriver {
    private final MyRenderer renderer = new MyRenderer();
    private final List<Event> events = new ArrayList<>();
    private int next;
    private int frame;

    private static final class Event {
        final int frame;
        final String[] words;
        final String rest;

        Event(int frame, String[] words, String rest) {
            this.frame = frame;
            this.words = words;
            this.rest = rest;
        }
    }

    /** Loads the engine as the app does; its JNI_OnLoad runs here. */
    public static void loadLibrary(String path) {
        System.load(path);
    }

    public RendererDriver() {
    }

    /** Reads the script at path; a line that does not parse throws IllegalArgumentException. */
    public RendererDriver(String scriptPath) throws IOException {
        this();
        int number = 0;
        for (String line : Files.readAllLines(Paths.get(scriptPath), StandardCharsets.UTF_8)) {
            ++number;
            addEvent(line, scriptPath + ":" + number);
        }
    }

    /** Adds one script line; events must come in frame order. */
    public void addEvent(String line, String where) {
        int hash = line.indexOf('#');
        String text = (hash >= 0 ? line.substring(0, hash) : line).trim();
        if (text.isEmpty()) {
            return;
        }
        String[] split = text.split("\\s+", 2);
        if (split.length < 2) {
            throw new IllegalArgumentException(where + ": frame and command expected");
        }
        int at = parseInt(split[0], where);
        if (!events.isEmpty() && at < events.get(events.size() - 1).frame) {
            throw new IllegalArgumentException(where + ": events out of frame order");
        }
        events.add(parse(at, split[1], where));
    }

    /**
     * Delivers one event now, written as a script line without its frame ("down 40 30",
     * "key 67 1 8"): live input, on the thread that calls frame().
     */
    public void input(String line) {
        String text = line.trim();
        if (text.isEmpty()) {
            throw new IllegalArgumentException("input: command expected");
        }
        deliver(parse(frame, text, "input"));
    }

    /** "command arguments" of an event at a frame; throws IllegalArgumentException. */
    private static Event parse(int at, String text, String where) {
        String[] words = text.split("\\s+");
        String command = words[0];
        int minArgs;
        switch (command) {
            case "down": case "move": case "up": case "outside": case "resize":
                minArgs = 2;
                break;
            case "key":
                minArgs = 3;
                break;
            case "text": case "url": case "page-link": case "page-call":
            case "page-loaded": case "video-ended": case "await-page": case "await-video":
                minArgs = 1;
                break;
            case "cancel": case "pause": case "resume": case "video-started":
                minArgs = 0;
                break;
            default:
                throw new IllegalArgumentException(where + ": unknown command " + command);
        }
        if (words.length - 1 < minArgs) {
            throw new IllegalArgumentException(where + ": " + command + " needs " + minArgs + " arguments");
        }
        if (command.equals("page-loaded")) {
            parseInt(words[1], where);
        }
        boolean touch = minArgs == 2 && !command.equals("resize");
        boolean free = command.equals("text") || command.equals("url") || command.startsWith("page-");
        for (int i = 1; i < words.length && !free; ++i) {
            if ((touch && i < 3) || (command.equals("video-ended") && i > 1)) {
                parseFloat(words[i], where);
            } else {
                parseInt(words[i], where);
            }
        }
        String rest = text.substring(command.length()).trim();
        return new Event(at, words, rest);
    }

    public boolean start(int width, int height, String appDataPath) {
        frame = 0;
        next = 0;
        return renderer.nativeInit(width, height, appDataPath);
    }

    /** Delivers the input due by this frame, then draws it; false asks to stop. */
    public boolean frame() {
        while (next < events.size() && events.get(next).frame <= frame) {
            if (!due(events.get(next))) {
                try {
                    Thread.sleep(10);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                break;
            }
            Event e = events.get(next++);
            deliver(e);
            // The engine takes page and video callbacks on its frame: one a frame.
            if (e.words[0].startsWith("page-") || e.words[0].startsWith("video-")) {
                break;
            }
        }
        ++frame;
        return renderer.nativeUpdate();
    }

    public int framesDrawn() {
        return frame;
    }

    public void stop() {
        if (next < events.size()) {
            Event e = events.get(next);
            System.out.println("events not delivered: " + (events.size() - next) + ", the first at frame " + e.frame
                + ": " + String.join(" ", e.words));
            System.out.println("page views made: " + WebViewWrapper.made() + ", videos played: "
                + MediaPlayerWrapper.played());
            System.out.flush();
        }
        renderer.nativeDeinit();
    }

    public int possibleOrientations() {
        return renderer.nativeGetPossibleOrientations();
    }

    private static boolean due(Event e) {
        switch (e.words[0]) {
            case "await-page": {
                WebViewWrapper view = WebViewWrapper.latest();
                return WebViewWrapper.made() >= Integer.parseInt(e.words[1]) && view != null
                    && view.loadedUrl() != null;
            }
            case "await-video":
                return MediaPlayerWrapper.played() >= Integer.parseInt(e.words[1]);
            default:
                return true;
        }
    }

    private static WebViewWrapper page(String command) {
        WebViewWrapper view = WebViewWrapper.latest();
        if (view == null) {
            throw new IllegalStateException(command + ": no page view was made");
        }
        return view;
    }

    private static long player(String command) {
        long handle = MediaPlayerWrapper.latestHandle();
        if (handle == 0) {
            throw new IllegalStateException(command + ": no video was played");
        }
        return handle;
    }

    private void deliver(Event e) {
        String[] w = e.words;
        switch (w[0]) {
            case "down":
                touch(0, w);
                break;
            case "up":
                touch(1, w);
                break;
            case "move":
                touch(2, w);
                break;
            case "outside":
                touch(4, w);
                break;
            case "cancel":
                renderer.nativeInput(3, 0f, 0f, 0);
                break;
            case "key":
                renderer.nativeKeyInput(Integer.parseInt(w[1]), Integer.parseInt(w[2]), Integer.parseInt(w[3]));
                break;
            case "text":
                e.rest.codePoints().forEach(c -> {
                    for (char unit : Character.toChars(c)) {
                        renderer.nativeKeyInput(0, 1, unit);
                    }
                });
                break;
            case "pause":
                renderer.nativePause();
                break;
            case "resume":
                renderer.nativeResume();
                break;
            case "resize":
                renderer.nativeResize(Integer.parseInt(w[1]), Integer.parseInt(w[2]));
                break;
            case "url":
                renderer.nativeLoadFromUrl(e.rest);
                break;
            case "page-loaded": {
                WebViewWrapper view = page(w[0]);
                String url = w.length > 2 ? w[2] : view.loadedUrl();
                view.firePageLoaded(Integer.parseInt(w[1]) != 0, url == null ? "" : url);
                break;
            }
            case "page-link":
                System.out.println("page-link " + e.rest + ": " + page(w[0]).fireLinkClicked(e.rest));
                System.out.flush();
                break;
            case "page-call":
                page(w[0]).fireCallNative(e.rest);
                break;
            case "video-started":
                MediaPlayerWrapper.fireStarted(player(w[0]));
                break;
            case "video-ended": {
                float position = w.length > 2 ? Float.parseFloat(w[2]) : 0f;
                float duration = w.length > 3 ? Float.parseFloat(w[3]) : 0f;
                MediaPlayerWrapper.fireEnded(player(w[0]), Integer.parseInt(w[1]), position, duration);
                break;
            }
            case "await-page": case "await-video":
                break;
            default:
                throw new IllegalStateException(w[0]);
        }
    }

    private void touch(int action, String[] w) {
        int pointer = w.length > 3 ? Integer.parseInt(w[3]) : 0;
        renderer.nativeInput(action, Float.parseFloat(w[1]), Float.parseFloat(w[2]), pointer);
    }

    private static int parseInt(String text, String where) {
        try {
            return Integer.parseInt(text);
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException(where + ": not a whole number: " + text, e);
        }
    }

    private static void parseFloat(String text, String where) {
        try {
            Float.parseFloat(text);
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException(where + ": not a number: " + text, e);
        }
    }
}
