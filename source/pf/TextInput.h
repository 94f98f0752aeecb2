#pragma once

#include "pf/TextInputObserver.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

// Shows (true) or hides (false) the soft keyboard. Java failures are thrown.
void enableTextInput(bool enable);

namespace pf {

// One line of text edited with the soft keyboard. Any number may exist; at most one
// in the process is active and receives the typed characters. Renderer thread only.
class TextInput : public lang::Object
{
public:
    class TextInputImpl;

    TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;
    ~TextInput() override;

    static bool isSupported() { return true; }

    // Replaces whichever input is active (the keyboard is hidden and shown again).
    void activate(const std::string& text, TextInputObserver* observer);
    // Hides the keyboard even when this input is not the active one.
    void deactivate();
    std::string input() const;
    bool isActive() const;

    static bool isVirtualKeyboardVisible();
    static void hideVirtualKeyboard();

private:
    lang::Ptr<TextInputImpl> m_impl;
};

// A typed character for the active input: 8 deletes, 10 and 13 (Enter) and 27
// (Escape) end the input, anything else is a UTF-16 unit: a high surrogate joins the
// low one that follows into one character, a surrogate without its partner is dropped.
void textInputImpl(int character);

} // namespace pf
