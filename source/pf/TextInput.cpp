#include "pf/TextInput.h"

#include "pf/StaticCall.h"

#include "lang/log.h"
#include "lang/string.h"

#include <exception>
#include <utility>

void enableTextInput(bool enable)
{
    pf::detail::callStatic<void>("com/zelvor/morvane/TextInput", "enableTextInput", "(Z)V",
                                 static_cast<unsigned char>(enable ? JNI_TRUE : JNI_FALSE));
}

namespace pf {

class TextInput::TextInputImpl : public lang::Object
{
public:
    std::string text;
    TextInputObserver* observer = nullptr;
    // A high surrogate waiting for the low one that completes its character.
    char16_t pendingHigh = 0;

    void addChar(int character);
};

namespace {

// Not owning: an owner deactivates its input before it goes.
TextInput::TextInputImpl* s_activeTextInput = nullptr;

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void TextInput::TextInputImpl::addChar(int character)
{
    const auto unit = static_cast<unsigned short>(character & 0xFFFF);
    // A character beyond U+FFFF arrives as two units; a surrogate without its partner is dropped.
    const char16_t high = std::exchange(pendingHigh, 0);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh = unit;
        return;
    }
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low && !high)
        return;
    if (character == 8) {
        if (text.empty())
            return;
        // The whole UTF-8 sequence of the last character.
        while (!text.empty() && isContinuationByte(text.back()))
            text.pop_back();
        if (!text.empty())
            text.pop_back();
        if (observer)
            observer->inputChanged(text);
        return;
    }
    if (character == 10 || character == 13 || character == 27) {
        enableTextInput(false);
        if (s_activeTextInput == this)
            s_activeTextInput = nullptr;
        return;
    }
    std::u16string units;
    if (low)
        units = {high, char16_t(unit)};
    else if (unit != 0)
        units = {char16_t(unit)};
    const std::string piece = lang::string::toUTF8string(units);
    if (observer && !observer->acceptInput(text + piece, unit))
        return;
    text += piece;
    if (observer)
        observer->inputChanged(text);
}

TextInput::TextInput() : m_impl(new TextInputImpl) {}

TextInput::~TextInput()
{
    // A character being typed may still hold the state: nothing more reaches the observer.
    m_impl->observer = nullptr;
    if (s_activeTextInput != m_impl.ptr())
        return;
    // Its owner forgot to deactivate it: the pointer must not outlive the state.
    s_activeTextInput = nullptr;
    try {
        enableTextInput(false);
    } catch (const std::exception& e) {
        lang::log::log("TextInput", __FILE__, __func__, __LINE__, 2, "Hiding the keyboard failed: %s", e.what());
    }
}

void TextInput::activate(const std::string& text, TextInputObserver* observer)
{
    if (TextInputImpl* active = s_activeTextInput) {
        enableTextInput(false);
        if (s_activeTextInput == active)
            s_activeTextInput = nullptr;
    }
    enableTextInput(true);
    m_impl->text = text;
    m_impl->pendingHigh = 0;
    s_activeTextInput = m_impl.ptr();
    m_impl->observer = observer;
}

void TextInput::deactivate()
{
    enableTextInput(false);
    if (s_activeTextInput == m_impl.ptr())
        s_activeTextInput = nullptr;
}

std::string TextInput::input() const
{
    return m_impl->text;
}

bool TextInput::isActive() const
{
    return s_activeTextInput == m_impl.ptr();
}

bool TextInput::isVirtualKeyboardVisible()
{
    return s_activeTextInput != nullptr;
}

void TextInput::hideVirtualKeyboard()
{
    enableTextInput(false);
    s_activeTextInput = nullptr;
}

void textInputImpl(int character)
{
    // The observer may destroy the input while it is told.
    if (const lang::Ptr<TextInput::TextInputImpl> active = s_activeTextInput)
        active->addChar(character);
}

} // namespace pf
