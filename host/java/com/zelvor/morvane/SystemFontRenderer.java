package com.zelvor.morvane;

import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.font.FontRenderContext;
import java.awt.image.BufferedImage;

/**
 * Measures and draws text of one font for the engine's system fonts, with Java2D
 * (headless). A text's image covers its line box and every pixel it touches; it is
 * ARGB with straight alpha, in the font's colour. For exact tests a fixed-metrics mode
 * replaces Java2D: set before a renderer is made, it holds for that renderer.
 */
public class SystemFontRenderer {
    private static int[] fixedMetrics;
    private static int shortfall;
    private static boolean recording = true;

    private final int color;
    private final Font font;
    private final FontRenderContext context;
    private final FontMetrics metrics;
    // ascender, descender, leading, advance per code point, left, top; null for Java2D.
    private final int[] fixed;

    public SystemFontRenderer(String name, int size, int color, int style) {
        record("new", name, size, String.format("0x%08x", color), style);
        this.color = color;
        synchronized (SystemFontRenderer.class) {
            fixed = fixedMetrics == null ? null : fixedMetrics.clone();
        }
        font = new Font(family(name), style & (Font.BOLD | Font.ITALIC), size);
        BufferedImage scratch = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = scratch.createGraphics();
        hint(g);
        metrics = g.getFontMetrics(font);
        context = g.getFontRenderContext();
        g.dispose();
    }

    public int getAscender() {
        record("getAscender");
        return fixed != null ? fixed[0] : metrics.getAscent();
    }

    public int getDescender() {
        record("getDescender");
        return fixed != null ? fixed[1] : metrics.getDescent();
    }

    public int getLeading() {
        record("getLeading");
        return fixed != null ? fixed[2] : metrics.getLeading();
    }

    public int getWidth(String text) {
        record("getWidth", text);
        return bounds(text).width;
    }

    public int getHeight(String text) {
        record("getHeight", text);
        return bounds(text).height;
    }

    public int getLeft(String text) {
        record("getLeft", text);
        return bounds(text).x;
    }

    public int getTop(String text) {
        record("getTop", text);
        return bounds(text).y;
    }

    /** getWidth x getHeight pixels as 0xAARRGGBB, rows from the top. */
    public int[] drawString(String text) {
        record("drawString", text);
        Rectangle b = bounds(text);
        int[] pixels;
        if (b.width <= 0 || b.height <= 0) {
            pixels = new int[0];
        } else if (fixed != null) {
            pixels = pattern(b.width, b.height);
        } else {
            BufferedImage image = new BufferedImage(b.width, b.height, BufferedImage.TYPE_INT_ARGB);
            Graphics2D g = image.createGraphics();
            hint(g);
            g.setFont(font);
            g.setColor(new Color(color, true));
            g.drawString(text, -b.x, -b.y);
            g.dispose();
            pixels = image.getRGB(0, 0, b.width, b.height, null, 0, b.width);
        }
        int missing;
        synchronized (SystemFontRenderer.class) {
            missing = Math.min(shortfall, pixels.length);
        }
        if (missing > 0) {
            int[] cut = new int[pixels.length - missing];
            System.arraycopy(pixels, 0, cut, 0, cut.length);
            pixels = cut;
        }
        return pixels;
    }

    /**
     * From now on new renderers measure every text as advance pixels per code point by
     * ascender + descender, with the image at (left, top) from the pen on the baseline,
     * and draw the pattern of pattern().
     */
    public static synchronized void setFixedMetrics(int ascender, int descender, int leading, int advance,
            int left, int top) {
        fixedMetrics = new int[] {ascender, descender, leading, advance, left, top};
    }

    /** drawString returns this many pixels fewer than it should. */
    public static synchronized void setShortfall(int missing) {
        shortfall = missing;
    }

    /** Back to Java2D for new renderers, full pixel arrays, calls recorded. */
    public static synchronized void reset() {
        fixedMetrics = null;
        shortfall = 0;
        recording = true;
    }

    /** Whether calls go into the ServiceCalls journal (and obey its failing switch). */
    public static synchronized void setRecording(boolean on) {
        recording = on;
    }

    /**
     * The fixed-metrics image: the top row alpha 0x40, below it even columns opaque and
     * odd columns alpha 0x80, all in the font's colour.
     */
    private int[] pattern(int width, int height) {
        int[] pixels = new int[width * height];
        int rgb = color & 0xFFFFFF;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int alpha = y == 0 ? 0x40 : (x % 2 == 0 ? 0xFF : 0x80);
                pixels[y * width + x] = (alpha << 24) | rgb;
            }
        }
        return pixels;
    }

    // The image rectangle relative to the pen on the baseline: the line box from the pen
    // to the advance, grown to every pixel the glyphs touch.
    private Rectangle bounds(String text) {
        if (fixed != null) {
            int width = fixed[3] * text.codePointCount(0, text.length());
            return new Rectangle(fixed[4], fixed[5], width, fixed[0] + fixed[1]);
        }
        int left = 0;
        int top = -metrics.getAscent();
        int right = metrics.stringWidth(text);
        int bottom = metrics.getDescent();
        if (!text.isEmpty()) {
            Rectangle touched = font.createGlyphVector(context, text).getPixelBounds(context, 0, 0);
            if (!touched.isEmpty()) {
                left = Math.min(left, touched.x);
                top = Math.min(top, touched.y);
                right = Math.max(right, touched.x + touched.width);
                bottom = Math.max(bottom, touched.y + touched.height);
            }
        }
        return new Rectangle(left, top, right - left, bottom - top);
    }

    private static void hint(Graphics2D g) {
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_FRACTIONALMETRICS, RenderingHints.VALUE_FRACTIONALMETRICS_OFF);
    }

    // The engine's three names are Java's logical fonts; any other name is a family.
    private static String family(String name) {
        switch (name) {
            case "Monospace":
                return Font.MONOSPACED;
            case "Sans_Serif":
                return Font.SANS_SERIF;
            case "Serif":
                return Font.SERIF;
            default:
                return name;
        }
    }

    private static void record(String method, Object... args) {
        boolean on;
        synchronized (SystemFontRenderer.class) {
            on = recording;
        }
        if (on) {
            ServiceCalls.record("SystemFontRenderer." + method, args);
        }
    }
}
