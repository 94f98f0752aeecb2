/*
 * Measures and draws text through a Java renderer object reached over JNI, and keeps drawn labels
 * as images in the shared LabelPool. The public calls cut the wanted characters into the Impl's
 * selection buffer and pass them on as a Java string. Measuring asks the renderer each time;
 * drawing looks in the pool first and renders only on a miss. The const methods write that one
 * buffer too, so calls on the same font must not overlap.
 */
#include "game/SystemFont.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <jni.h>

#include "game/LabelPool.h"
#include "gr/Context.h"
#include "gr/GraphicsException.h"
#include "gr/Image.h"
#include "img/SurfaceFormat.h"
#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/IndexOutOfBounds.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/log.h"
#include "lang/string.h"

namespace game {

namespace {

// JNI form, with slashes. The Java class must keep the constructor and methods that Impl looks up,
// with the same signatures.
const char* const kRendererClass = "com/zelvor/morvane/SystemFontRenderer";

// Labels beyond this many pixels are not fetched from Java: those of a 4096 x 4096 texture.
constexpr long long kLargestLabelPixels = 1LL << 24;

// Impls alive; the last one to go empties the label pool.
int s_liveFonts = 0;

// Byte length of the well-formed UTF-8 character at p, 0 when it is malformed.
int charLength(const unsigned char* p, const unsigned char* end)
{
    // Reads a byte at once, so p must be before end.
    const unsigned char b = *p;
    if (b < 0x80)
        return 1;
    int n;
    std::uint32_t cp;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; lead bytes
    // above 0xF4 would pass 0x10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as malformed.
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, ED A0 80 to 0xD800.
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
        return 0;
    // The lead byte alone does not settle the range: F4 90 80 80 decodes to 0x110000, one past the
    // last code point.
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))
        return 0;
    return n;
}

// The code points [start, start + count) of text, clamped to it, as UTF-8 into out.
// Well-formed text is cut in place, so a reused out allocates nothing; anything else
// goes the long way, which drops the bytes that do not decode.
void select(const std::string& text, int start, int count, std::string& out)
{
    // A negative start becomes 0 without shortening count: start -2 with count 5 gives the first
    // five characters. A negative count selects nothing.
    start = std::max(start, 0);
    count = std::max(count, 0);
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    // Both default to the end, so a start past the text selects nothing and a count past it takes
    // the rest.
    const unsigned char* from = end;
    const unsigned char* to = end;
    bool started = false;
    int index = 0;
    for (const unsigned char* p = begin;;) {
        // Tested before decoding, so positions count characters while the pointers count bytes.
        // For "aéb" with start 1 and count 1, from is byte 1 and to is byte 3, which are the two
        // bytes of é.
        if (!started && index == start) {
            from = p;
            started = true;
        }
        // The difference is compared because start + count could overflow when count is the
        // largest int.
        if (started && index - start == count) {
            to = p;
            break;
        }
        if (p == end)
            break;
        const int n = charLength(p, end);
        // Only malformed bytes met before the selection ends lead here. Positions then count the
        // characters left after decoding the whole text.
        if (n == 0) {
            const lang::u32string codes = lang::string::toUTF32string(text);
            const size_t s = std::min<size_t>(static_cast<size_t>(start), codes.size());
            // s is at most codes.size(), so the subtraction cannot wrap.
            const size_t c = std::min<size_t>(static_cast<size_t>(count), codes.size() - s);
            out = lang::string::toUTF8string(codes.substr(s, c));
            return;
        }
        p += n;
        ++index;
    }
    out.assign(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

} // namespace

class SystemFont::Impl : public lang::Object
{
public:
    // The context is not needed to make the renderer.
    Impl(gr::Context* context, const std::string& name, int size, const gr::Color& colour, int style);
    ~Impl() override;

    int ascender() const { return m_ascender; }
    int descender() const { return m_descender; }
    int leading() const { return m_leading; }

    // An int method of the renderer taking the text.
    int call(jmethodID method, jstring text) const
    {
        return java::jni::CallMethod<jint>(m_object.get(), method, text);
    }
    jmethodID getWidth() const { return m_getWidth; }
    jmethodID getHeight() const { return m_getHeight; }
    jmethodID getLeft() const { return m_getLeft; }
    jmethodID getTop() const { return m_getTop; }

    // Draws text, already cut to the characters wanted.
    void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) const;

    // Where the public operations cut their characters to; reused so that a draw
    // allocates nothing once its text has been seen.
    mutable std::string selection;

private:
    // A new label of text, or null when the text has no pixels.
    lang::Ptr<LabelPool::Label> render(gr::Context* context, jstring text, int left) const;

    // Name, size, colour and style, together with the text, are the key of a label in the pool.
    std::string m_name;
    int m_size;
    gr::Color m_colour;
    int m_style;
    int m_ascender = 0, m_descender = 0, m_leading = 0;
    // Keeps the class loaded; the method ids and m_classHandle are valid only that long.
    java::ClassRef<java::GlobalRef> m_class;
    jclass m_classHandle = nullptr;
    jmethodID m_constructor = nullptr;
    java::GlobalRef m_object;
    jmethodID m_drawString = nullptr, m_getWidth = nullptr, m_getHeight = nullptr, m_getLeft = nullptr,
              m_getTop = nullptr, m_getLeading = nullptr, m_getAscender = nullptr, m_getDescender = nullptr;
};

SystemFont::Impl::Impl(gr::Context*, const std::string& name, int size, const gr::Color& colour, int style)
    : m_name(name), m_size(size), m_colour(colour), m_style(style), m_class(std::string(kRendererClass))
{
    using java::jni::GetMethodID;
    m_classHandle = m_class.get();
    m_constructor = GetMethodID(m_classHandle, "<init>", "(Ljava/lang/String;III)V");
    m_drawString = GetMethodID(m_classHandle, "drawString", "(Ljava/lang/String;)[I");
    m_getWidth = GetMethodID(m_classHandle, "getWidth", "(Ljava/lang/String;)I");
    m_getHeight = GetMethodID(m_classHandle, "getHeight", "(Ljava/lang/String;)I");
    m_getLeft = GetMethodID(m_classHandle, "getLeft", "(Ljava/lang/String;)I");
    m_getTop = GetMethodID(m_classHandle, "getTop", "(Ljava/lang/String;)I");
    m_getLeading = GetMethodID(m_classHandle, "getLeading", "()I");
    m_getAscender = GetMethodID(m_classHandle, "getAscender", "()I");
    m_getDescender = GetMethodID(m_classHandle, "getDescender", "()I");

    java::StringRef<java::LocalRef> javaName(name);
    // NewObjectA reads these by position, so the order must follow the constructor's signature:
    // name, size, colour, style.
    const std::array<jvalue, 4> args{java::detail::toValue(static_cast<jobject>(javaName.get())),
                                     java::detail::toValue(static_cast<jint>(size)),
                                     java::detail::toValue(static_cast<jint>(colour.getColorAsInt())),
                                     java::detail::toValue(static_cast<jint>(style))};
    java::LocalRef object(java::jni::getJNIEnv()->NewObjectA(m_classHandle, m_constructor, args.data()));
    // Null means that the Java constructor threw or the object could not be made.
    if (!object)
        throw java::JavaException(lang::Format("NewObject failed"));
    // A local reference would end with the current native call; the font needs the object for its
    // whole life.
    m_object = java::GlobalRef(object);

    // These do not depend on a text, so they are asked for once and kept.
    m_ascender = java::jni::CallMethod<jint>(m_object.get(), m_getAscender);
    m_descender = java::jni::CallMethod<jint>(m_object.get(), m_getDescender);
    m_leading = java::jni::CallMethod<jint>(m_object.get(), m_getLeading);
    // Counted only once nothing can fail, so a font that was never made cannot keep
    // the pool from being emptied.
    ++s_liveFonts;
}

SystemFont::Impl::~Impl()
{
    // Fonts alike in name, size, colour and style share labels, so one font going must not empty
    // the pool for the others.
    if (--s_liveFonts == 0)
        LabelPool::get().clear();
}

lang::Ptr<LabelPool::Label> SystemFont::Impl::render(gr::Context* context, jstring text, int left) const
{
    const int w = call(m_getWidth, text);
    const int h = call(m_getHeight, text);
    // No pixels, so no label: the caller draws nothing and puts nothing in the pool.
    if (w <= 0 || h <= 0)
        return nullptr;
    // Widened before multiplying, as 50000 x 50000 does not fit an int. A label of exactly 4096 x
    // 4096 still passes.
    const long long needed = static_cast<long long>(w) * h;
    if (needed > kLargestLabelPixels)
        throw gr::GraphicsException(lang::Format("Label of {0}x{1} pixels is too large to draw", w, h));
    // Cut to the largest texture: the left part of a long line still shows.
    const int largest = std::max(context->maxTextureSize(), 1);
    // A 5000 x 40 label on a limit of 4096 becomes 4096 x 40: the right end is lost, nothing is
    // scaled.
    const int cw = std::min(w, largest);
    const int ch = std::min(h, largest);
    if (cw < w || ch < h)
        lang::log::log("SystemFont", __FILE__, "render", __LINE__, 2,
                       "Label of %dx%d pixels cut to %dx%d, the largest texture", w, h, cw, ch);
    const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<gr::Image> image = context->createImage(cw, ch, 0, format, gr::Context::USAGE_DEFAULT);
    const int top = call(m_getTop, text);
    // The offsets are negated because drawString subtracts them. With ascender 20 and top -15,
    // offsetY is -5 and the image lands 5 below the top of the line.
    lang::Ptr<LabelPool::Label> label = new LabelPool::Label(image.ptr(), -left, -(top + m_ascender));

    java::LocalRef pixels = java::jni::CallMethod<jintArray>(m_object.get(), m_drawString, text);
    const auto array = static_cast<jintArray>(pixels.get());
    // Read no further than the array goes.
    if (!array || java::jni::getJNIEnv()->GetArrayLength(array) < needed)
        throw java::IndexOutOfBounds("GetArrayRegion", 0, needed);
    std::vector<std::uint32_t> words(static_cast<size_t>(cw) * static_cast<size_t>(ch));
    // Java's rows are w long, the copied ones cw. With w 5000 and cw 4096, row 2 is read from
    // index 10000 and written at 8192.
    for (int row = 0; row < ch; ++row)
        java::jni::GetArrayRegion<jint>(array, row * w, cw, reinterpret_cast<jint*>(words.data()) + size_t(row) * size_t(cw));
    // 0xAARRGGBB, straight alpha, into premultiplied bytes R, G, B, A.
    for (std::uint32_t& word : words) {
        // Example: 0x80C86432 has alpha 128, red 200, green 100, blue 50. Scaled by 128/255 and
        // truncated they become 100, 50 and 25, giving 0x80193264, which little-endian memory
        // holds as R, G, B, A.
        const std::uint32_t p = word;
        const float a = static_cast<float>(p >> 24) / 255.0f;
        const auto r = static_cast<std::uint32_t>(static_cast<float>((p >> 16) & 0xFF) * a);
        const auto g = static_cast<std::uint32_t>(static_cast<float>((p >> 8) & 0xFF) * a);
        const auto b = static_cast<std::uint32_t>(static_cast<float>(p & 0xFF) * a);
        word = (p & 0xFF000000u) | (b << 16) | (g << 8) | r;
    }
    // The pitch is the bytes of a single row, as words holds its rows without gaps.
    image->blt(0, 0, words.data(), format.getMemoryUsage(label->width, 1), 0, label->width, label->height, format);
    return label;
}

void SystemFont::Impl::drawString(gr::Context* context, const std::string& text, float x, float y,
                                  Anchor anchor) const
{
    java::StringRef<java::LocalRef> javaText(text);
    const jstring s = javaText.get();
    const int line = m_ascender + m_descender;
    // Moves y to the top of the line. With ascender 20 and descender 5, VCENTER goes up 12, BOTTOM
    // 25 and BASELINE 20; other anchors take y as the top already.
    switch (anchor.v) {
    case Anchor::VCENTER: y -= static_cast<float>(line >> 1); break;
    case Anchor::BOTTOM: y -= static_cast<float>(line); break;
    case Anchor::BASELINE: y -= static_cast<float>(m_ascender); break;
    default: break;
    }
    // The distance from the pen to the image's left edge. With left 2 and width 40, RIGHT moves
    // the pen back 42 and the label's offset adds 2 again, so the image ends at x.
    const int left = call(m_getLeft, s);
    // Centres and right-aligns the span from the pen to the image's right edge.
    if (anchor.h == Anchor::HCENTER)
        x -= static_cast<float>((call(m_getWidth, s) + left) >> 1);
    else if (anchor.h == Anchor::RIGHT)
        x -= static_cast<float>(call(m_getWidth, s) + left);

    LabelPool& pool = LabelPool::get();
    const int colour = static_cast<int>(m_colour.getColorAsInt());
    // The key holds the cut text, so equal pieces of different strings share a label. On a hit no
    // pixels are fetched from Java.
    lang::Ptr<LabelPool::Label> label = pool.find(m_name, m_size, colour, text, m_style);
    if (!label) {
        label = render(context, s, left);
        if (!label)
            return;
        pool.addLabel(m_name, m_size, colour, text, m_style, label.ptr());
    }
    // Labels land on whole pixels.
    const float px = std::trunc(x) - static_cast<float>(label->offsetX);
    // With y 100.7 and offsetY -5 this gives 105. trunc goes toward zero, so -0.5 becomes 0, not
    // -1.
    const float py = std::trunc(y) - static_cast<float>(label->offsetY);
    label->image->draw(context, px, py, 0, 0, label->width, label->height, static_cast<float>(label->width),
                       static_cast<float>(label->height));
}

SystemFont::SystemFont(gr::Context* context, const std::string& name, int size, const gr::Color& colour, int style)
    : m_impl(new Impl(context, name, size, colour, style))
{
}

// Defined here, where Impl is a complete type.
SystemFont::~SystemFont() = default;

const std::vector<std::string>& SystemFont::getAvailableFontNames()
{
    // A fixed list; Java is not asked. The vector is static, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = {"Monospace", "Sans_Serif", "Serif"};
    return names;
}

void SystemFont::drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor) const
{
    // The largest int as count means up to the end of the text.
    drawString(context, text, 0, 2147483647, x, y, anchor);
}

void SystemFont::drawString(gr::Context* context, const std::string& text, int start, int count, float x, float y,
                            Anchor anchor) const
{
    if (text.empty())
        return;
    // A selection can be empty although text is not, for example with start past the end; it then
    // goes to the renderer as an empty string.
    select(text, start, count, m_impl->selection);
    m_impl->drawString(context, m_impl->selection, x, y, anchor);
}

std::string SystemFont::filter(const std::string& text) const
{
    // Nothing is removed here; bytes that do not decode are dropped later, by select.
    return text;
}

bool SystemFont::isCharacterSupported(int) const
{
    return true;
}

int SystemFont::getStringWidth(const std::string& text, int start, int count) const
{
    if (text.empty())
        return 0;
    // The full width, even where drawing would cut the label to the largest texture.
    select(text, start, count, m_impl->selection);
    java::StringRef<java::LocalRef> javaText(m_impl->selection);
    return m_impl->call(m_impl->getWidth(), javaText.get());
}

int SystemFont::getStringHeight(const std::string& text, int start, int count) const
{
    if (text.empty())
        return 0;
    select(text, start, count, m_impl->selection);
    java::StringRef<java::LocalRef> javaText(m_impl->selection);
    // The renderer's height for this very text, unlike getHeight, which gives the same line height
    // for any text.
    return m_impl->call(m_impl->getHeight(), javaText.get());
}

int SystemFont::getHeight() const
{
    return m_impl->ascender() + m_impl->descender();
}

int SystemFont::getMaxAscending() const
{
    return m_impl->ascender();
}

int SystemFont::getMaxDescending() const
{
    return m_impl->descender();
}

int SystemFont::getLeading() const
{
    return m_impl->leading();
}

int SystemFont::getTracking() const
{
    return 0;
}

gr::Rect SystemFont::getBounds(const std::string& text, Anchor anchor, int start, int count) const
{
    if (text.empty())
        return gr::Rect();
    select(text, start, count, m_impl->selection);
    java::StringRef<java::LocalRef> javaText(m_impl->selection);
    const jstring s = javaText.get();
    const int width = m_impl->call(m_impl->getWidth(), s);
    const int height = m_impl->call(m_impl->getHeight(), s);
    float dx = 0.f;
    // Any other horizontal anchor leaves dx at 0, so the box starts at left.
    if (anchor.h == Anchor::HCENTER)
        dx = -static_cast<float>(width) * 0.5f;
    else if (anchor.h == Anchor::RIGHT)
        dx = -static_cast<float>(width);
    const int line = m_impl->ascender() + m_impl->descender();
    int dy = 0;
    // The same vertical shifts as in Impl::drawString; a change to one needs the other.
    switch (anchor.v) {
    case Anchor::VCENTER: dy = -(line >> 1); break;
    case Anchor::BOTTOM: dy = -line; break;
    case Anchor::BASELINE: dy = -m_impl->ascender(); break;
    default: break;
    }
    const int left = m_impl->call(m_impl->getLeft(), s);
    const int top = m_impl->call(m_impl->getTop(), s);
    // The box is relative to the drawing position. Left-aligned on BASELINE with ascender 20, left
    // 2, top -15, width 40 and height 18, it runs from (2, -15) to (42, 3).
    const float x0 = static_cast<float>(left) + dx;
    const float y0 = static_cast<float>(top + m_impl->ascender() + dy);
    // Edges are truncated toward zero only after adding: centred with width 41 and left 2, -18.5
    // and 22.5 become -18 and 22.
    return gr::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0 + static_cast<float>(width)),
                    static_cast<int>(y0 + static_cast<float>(height)));
}

} // namespace game
