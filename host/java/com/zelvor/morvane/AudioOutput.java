package com.zelvor.morvane;

import java.io.ByteArrayOutputStream;

/**
 * Stand-in of the app's audio track: a thread of its own pulls mixed PCM from the
 * engine through nativeMixData and appends it to a capture buffer, which tests and
 * the desktop host read. By default it pulls at the pace of playback; in step mode
 * (for tests) it pulls only the buffers it is given through step(); in frame mode (the
 * headless host, whose frames run faster than real time) it has no thread, and each
 * advanceFrame() mixes one frame's time on the caller's thread.
 */
public class AudioOutput {
    private static boolean stepModeForNew;
    private static boolean frameModeForNew;
    private static AudioOutput latest;

    private final long handle;
    private final int samplesPerSecond;
    private final int channels;
    private final int bitsPerSample;
    private final int bufferBytes;
    private final boolean stepMode;
    private final boolean frameMode;
    private final ByteArrayOutputStream captured = new ByteArrayOutputStream();

    private Thread thread;
    private boolean running;
    private int stepsLeft;
    private long pulls;
    private long framesMixed;

    public AudioOutput(long handle, int samplesPerSecond, int channels, int bitsPerSample, int bufferBytes) {
        this.handle = handle;
        this.samplesPerSecond = samplesPerSecond;
        this.channels = channels;
        this.bitsPerSample = bitsPerSample;
        this.bufferBytes = bufferBytes;
        synchronized (AudioOutput.class) {
            this.stepMode = stepModeForNew;
            this.frameMode = frameModeForNew;
            latest = this;
        }
    }

    /** Outputs created from now on pull only the buffers given through step(). */
    public static synchronized void setStepMode(boolean on) {
        stepModeForNew = on;
    }

    /** Outputs created from now on mix only through advanceFrame(). */
    public static synchronized void setFrameMode(boolean on) {
        frameModeForNew = on;
    }

    /**
     * Mixes 1/framesPerSecond s of the latest output, when it is in frame mode and
     * running, into its capture buffer.
     */
    public static void advanceFrame(int framesPerSecond) {
        AudioOutput output = latest();
        if (output != null && output.frameMode)
            output.mixFrame(framesPerSecond);
    }

    /** The output created last, or null. */
    public static synchronized AudioOutput latest() {
        return latest;
    }

    public synchronized void startOutput() {
        if (running)
            return;
        running = true;
        if (frameMode)
            return;
        thread = new Thread(this::pullLoop, "AudioOutput");
        thread.setDaemon(true);
        thread.start();
    }

    /** When this returns, no callback for this output runs or follows. */
    public void stopOutput() {
        Thread t;
        synchronized (this) {
            running = false;
            notifyAll();
            t = thread;
            thread = null;
        }
        if (t == null)
            return;
        // Cuts a pacing sleep short; a mix in progress runs to its end.
        t.interrupt();
        boolean interrupted = false;
        while (t.isAlive()) {
            try {
                t.join();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted)
            Thread.currentThread().interrupt();
    }

    /** Whether the output runs (between startOutput and stopOutput). */
    public synchronized boolean isRunning() {
        return frameMode ? running : thread != null;
    }

    /** Lets the thread pull that many more buffers (step mode). */
    public synchronized void step(int buffers) {
        stepsLeft += buffers;
        notifyAll();
    }

    /** Waits until the thread has pulled at least that many buffers in all. */
    public synchronized void awaitPulls(long count) throws InterruptedException {
        while (pulls < count)
            wait();
    }

    /** Mixes into the given array on the calling thread; bytes may claim more than it holds. */
    public void mixInto(byte[] buffer, int bytes) {
        nativeMixData(handle, buffer, bytes);
    }

    /** Everything pulled so far. */
    public synchronized byte[] captured() {
        return captured.toByteArray();
    }

    public long handle() { return handle; }
    public int samplesPerSecond() { return samplesPerSecond; }
    public int channels() { return channels; }
    public int bitsPerSample() { return bitsPerSample; }
    public int bufferBytes() { return bufferBytes; }

    // Under the lock that stopOutput takes first: no mix runs or follows once it returns.
    private synchronized void mixFrame(int framesPerSecond) {
        if (!running)
            return;
        final int frameBytes = Math.max(1, bitsPerSample / 8 * channels);
        // Whole samples, with the remainders carried from frame to frame.
        final long from = framesMixed * samplesPerSecond / framesPerSecond;
        final long to = (framesMixed + 1) * samplesPerSecond / framesPerSecond;
        ++framesMixed;
        final int bytes = (int) (to - from) * frameBytes;
        final byte[] buffer = new byte[bytes];
        nativeMixData(handle, buffer, bytes);
        captured.write(buffer, 0, bytes);
        ++pulls;
        notifyAll();
    }

    private void pullLoop() {
        final byte[] buffer = new byte[bufferBytes];
        final int frameBytes = Math.max(1, bitsPerSample / 8 * channels);
        final long bufferMillis = 1000L * bufferBytes / ((long) samplesPerSecond * frameBytes);
        for (;;) {
            synchronized (this) {
                while (running && stepMode && stepsLeft == 0) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        running = false;
                    }
                }
                if (!running)
                    return;
                if (stepMode)
                    --stepsLeft;
            }
            nativeMixData(handle, buffer, bufferBytes);
            synchronized (this) {
                captured.write(buffer, 0, bufferBytes);
                ++pulls;
                notifyAll();
            }
            if (!stepMode) {
                try {
                    Thread.sleep(bufferMillis);
                } catch (InterruptedException e) {
                    return;
                }
            }
        }
    }

    private native void nativeMixData(long handle, byte[] buffer, int bytes);
}
