/*
 * Types into pf::TextInput one character code at a time through pf::textInputImpl and checks the
 * text, the observer's notes and the keyboard calls that reach Java. A Java helper class records
 * those calls and can be told to make them fail; takeCalls() reads the record and setFailing()
 * switches the failure. Which input is active is state shared by the whole process, so the fixture
 * hides the keyboard before and after each test. Typing rules are checked by a table, while
 * activation, Java failures and destruction have tests of their own.
 */
#include "support/jvm/Jvm.h"

#include "java/ClassRef.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/StringRef.h"
#include "lang/Ptr.h"
#include "pf/TextInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pf::TextInput;

// Returns the calls recorded since the last take, oldest first and separated by line breaks. The
// result is copied into a std::string before the local references are released.
std::string takeCalls()
{
    java::ClassRef<java::LocalRef> c{std::string("com/zelvor/morvane/ServiceCalls")};
    java::StringRef<java::LocalRef> text(java::jni::CallStaticMethod<jstring>(
        c.get(), java::jni::GetStaticMethodID(c.get(), "take", "()Ljava/lang/String;")));
    return text.c_str();
}

// The setting stays on the Java side until it is changed, so it outlives a test that does not
// switch it off.
void setFailing(bool fail)
{
    java::ClassRef<java::LocalRef> c{std::string("com/zelvor/morvane/ServiceCalls")};
    java::StringRef<java::LocalRef> name(std::string("TextInput.enableTextInput"));
    java::jni::CallStaticMethod<void>(c.get(),
                                      java::jni::GetStaticMethodID(c.get(), "setFailing", "(Ljava/lang/String;Z)V"),
                                      static_cast<jobject>(name.get()), static_cast<jboolean>(fail));
}

const char* const SHOW = "TextInput.enableTextInput(true)";
const char* const HIDE = "TextInput.enableTextInput(false)";

// Builds the text takeCalls() returns for several calls: a line break goes before each line except
// the first.
std::string calls(std::vector<std::string> lines)
{
    std::string out;
    for (const auto& l : lines)
        out += (out.empty() ? "" : "\n") + l;
    return out;
}

// Refuses the characters it is told to and notes every question and change.
class Observer : public pf::TextInputObserver
{
public:
    std::string refuse;
    std::vector<std::string> notes;

    bool acceptInput(const std::string& newText, unsigned short character) override
    {
        // Noted before the answer is worked out, so a refused character leaves an "accept" line
        // that no "changed" line follows.
        notes.push_back("accept(" + newText + "," + std::to_string(character) + ")");
        return refuse.find(static_cast<char>(character)) == std::string::npos;
    }
    void inputChanged(const std::string& text) override { notes.push_back("changed(" + text + ")"); }
};

class TextInputTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        TextInput::hideVirtualKeyboard();
        setFailing(false);
        // Last, because hiding the keyboard above may itself have been recorded as a call.
        takeCalls();
    }
    void TearDown() override
    {
        // Must come before hiding: with the failure still switched on, the hide call would throw
        // out of the clean-up.
        setFailing(false);
        TextInput::hideVirtualKeyboard();
        JvmTest::TearDown();
    }

    static void type(std::initializer_list<int> characters)
    {
        for (int c : characters)
            pf::textInputImpl(c);
    }
};

// One row of the typing table: the text to start with, the characters the observer refuses and the
// codes typed, then the text and the notes expected.
struct Typing
{
    const char* name;
    std::string start;
    std::string refuse;
    // Held as int because one row types a code wider than 16 bits.
    std::vector<int> characters;
    std::string text;
    std::vector<std::string> notes;
};

class TypingTest : public TextInputTest, public testing::WithParamInterface<Typing>
{
};

TEST_P(TypingTest, EditsTheTextAndTellsTheObserver)
{
    const Typing& t = GetParam();
    // Declared before the field, so it is destroyed after it and the field's pointer stays valid
    // throughout.
    Observer observer;
    observer.refuse = t.refuse;
    TextInput field;
    field.activate(t.start, &observer);
    for (int c : t.characters)
        pf::textInputImpl(c);
    EXPECT_EQ(t.text, field.input());
    EXPECT_EQ(t.notes, observer.notes);
    EXPECT_TRUE(field.isActive());
}

// Codes are UTF-16 units and the text is UTF-8. The pair 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
// 10) + 0x200 = U+1F600, four bytes, and the observer is asked once, with the low half, 56832.
// 0x10041 is cut to 0x41, the letter A. Backspace (8) takes a whole character, however many bytes
// it has, and reports the change without asking first. On an empty text it reports nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, TypingTest,
    testing::Values(
        Typing{"Appends", "", "", {'a', 'b'}, "ab", {"accept(a,97)", "changed(a)", "accept(ab,98)", "changed(ab)"}},
        Typing{"RefusedCharacterChangesNothing", "x", "b", {'b'}, "x", {"accept(xb,98)"}},
        Typing{"BackspaceOnEmptyCallsNothing", "", "", {8}, "", {}},
        Typing{"BackspaceRemovesAWholeTwoByteCharacter", "a\xC3\xA9", "", {8}, "a", {"changed(a)"}},
        Typing{"BackspaceRemovesAThreeByteCharacter", "\xE2\x82\xAC", "", {8}, "", {"changed()"}},
        Typing{"NonAsciiIsAppendedAsUtf8", "", "", {0xE9}, "\xC3\xA9", {"accept(\xC3\xA9,233)", "changed(\xC3\xA9)"}},
        Typing{"CharacterZeroAddsNothingButIsAsked", "q", "", {0}, "q", {"accept(q,0)", "changed(q)"}},
        Typing{"OnlyTheLow16BitsCount", "", "", {0x10041}, "A", {"accept(A,65)", "changed(A)"}},
        // Beyond U+FFFF a character comes as a surrogate pair; a half without its partner is dropped.
        Typing{"ASurrogatePairIsOneCharacter", "ok ", "", {0xD83D, 0xDE00}, "ok \xF0\x9F\x98\x80",
               {"accept(ok \xF0\x9F\x98\x80,56832)", "changed(ok \xF0\x9F\x98\x80)"}},
        Typing{"ALoneHighSurrogateIsDropped", "", "", {0xD83D, 'a', 0xDBFF}, "a", {"accept(a,97)", "changed(a)"}},
        Typing{"ALoneLowSurrogateIsDropped", "", "", {0xDE00, 'b'}, "b", {"accept(b,98)", "changed(b)"}},
        Typing{"TheLastOfTwoHighSurrogatesPairs", "", "", {0xD83D, 0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF",
               {"accept(\xF4\x8F\xBF\xBF,57343)", "changed(\xF4\x8F\xBF\xBF)"}},
        Typing{"BackspaceAfterAHighSurrogateDropsItAndDeletes", "ab", "", {0xD83D, 8, 0xDE00}, "a", {"changed(a)"}},
        Typing{"BackspaceRemovesAFourByteCharacter", "a\xF0\x9F\x98\x80", "", {8}, "a", {"changed(a)"}}),
    [](const testing::TestParamInfo<Typing>& info) { return std::string(info.param.name); });

TEST_F(TextInputTest, EnterAndEscapeEndTheInputAndKeepItsText)
{
    for (int end : {10, 13, 27}) {
        Observer observer;
        TextInput field;
        field.activate("done", &observer);
        // Drops the show call from the activation, so that the next take holds only what the
        // ending character caused.
        takeCalls();
        pf::textInputImpl(end);
        EXPECT_EQ(HIDE, takeCalls()) << end;
        EXPECT_FALSE(field.isActive());
        EXPECT_FALSE(TextInput::isVirtualKeyboardVisible());
        EXPECT_EQ("done", field.input());
        // Ending the input is not an edit: the observer is neither asked nor told.
        EXPECT_TRUE(observer.notes.empty());
        pf::textInputImpl('x');
        EXPECT_EQ("done", field.input()) << "characters with no input active are dropped";
    }
}

TEST_F(TextInputTest, OneInputIsActiveAtATime)
{
    TextInput a, b;
    EXPECT_FALSE(TextInput::isVirtualKeyboardVisible());
    a.activate("first", nullptr);
    EXPECT_EQ(SHOW, takeCalls()) << "nothing was active: only shown";
    EXPECT_TRUE(TextInput::isVirtualKeyboardVisible());

    b.activate("second", nullptr);
    EXPECT_EQ(calls({HIDE, SHOW}), takeCalls());
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(b.isActive());
    EXPECT_EQ("first", a.input());
    type({'!'});
    EXPECT_EQ("second!", b.input());

    // Activating the input that is already active runs the same hide and show, and the new text
    // replaces "second!" instead of being added to it.
    b.activate("again", nullptr);
    EXPECT_EQ(calls({HIDE, SHOW}), takeCalls());
    EXPECT_EQ("again", b.input());

    a.deactivate();
    EXPECT_EQ(HIDE, takeCalls()) << "hidden although a was not active";
    EXPECT_TRUE(b.isActive());
    // The answer follows whether an input is active, not the last call sent to Java, so it is
    // still true after the hide.
    EXPECT_TRUE(TextInput::isVirtualKeyboardVisible());

    TextInput::hideVirtualKeyboard();
    EXPECT_EQ(HIDE, takeCalls());
    EXPECT_FALSE(b.isActive());
    EXPECT_FALSE(TextInput::isVirtualKeyboardVisible());
}

TEST_F(TextInputTest, AJavaFailureLeavesTheStateOfTheFailedStep)
{
    TextInput a, b;
    a.activate("a", nullptr);
    setFailing(true);
    // While a is active, activating b has to hide first. That call throws, so b never takes over.
    EXPECT_THROW(b.activate("b", nullptr), java::JavaException);
    EXPECT_TRUE(a.isActive()) << "failed while hiding: the old input stays";
    EXPECT_THROW(a.deactivate(), java::JavaException);
    EXPECT_TRUE(a.isActive());
    EXPECT_THROW(pf::textInputImpl(13), java::JavaException);
    EXPECT_TRUE(a.isActive());
    setFailing(false);
    // Ends a while calls work again, so the next activation has nothing to hide and its first Java
    // call is the show.
    a.deactivate();

    // Failed while showing: nothing is active.
    setFailing(true);
    EXPECT_THROW(b.activate("b", nullptr), java::JavaException);
    EXPECT_FALSE(TextInput::isVirtualKeyboardVisible());
}

TEST_F(TextInputTest, DestroyingTheActiveInputLeavesNoReceiver)
{
    {
        TextInput field;
        field.activate("gone", nullptr);
    }
    EXPECT_FALSE(TextInput::isVirtualKeyboardVisible());
    pf::textInputImpl('x'); // would write into freed state
    // The hide comes from the field's destructor, as nothing else here ends the input.
    EXPECT_EQ(calls({SHOW, HIDE}), takeCalls());
}

// An observer that lets go of its input from inside a report: the character
// being typed ends there, and nothing reaches the observer after.
TEST_F(TextInputTest, AnObserverMayDestroyItsInputWhileTold)
{
    // Lets go of its input from one of the two callbacks: in acceptInput when dropAt is the
    // character typed, or in inputChanged when dropAt is 0. The base class is called first, so the
    // note is written before the input is gone.
    struct Owner : Observer
    {
        lang::Ptr<TextInput> input{new TextInput};
        char dropAt = 0;
        bool acceptInput(const std::string& newText, unsigned short character) override
        {
            const bool accepted = Observer::acceptInput(newText, character);
            if (character == dropAt)
                input = nullptr;
            // The character may be accepted although the input no longer exists; the caller must
            // notice that and not report a change.
            return accepted;
        }
        void inputChanged(const std::string& text) override
        {
            Observer::inputChanged(text);
            if (dropAt == 0)
                input = nullptr;
        }
    };
    for (char dropAt : {'b', '\0'}) {
        Owner owner;
        owner.dropAt = dropAt;
        owner.input->activate("a", &owner);
        takeCalls();
        // The first character triggers the release. The second finds no active input, so it must
        // add no note.
        type({'b', 'c'});
        EXPECT_EQ(nullptr, owner.input);
        // Dropped while being asked, the observer gets just the question; dropped while being
        // told, it has both the question and the change.
        const std::vector<std::string> told =
            dropAt ? std::vector<std::string>{"accept(ab,98)"} : std::vector<std::string>{"accept(ab,98)", "changed(ab)"};
        EXPECT_EQ(told, owner.notes);
        EXPECT_FALSE(TextInput::isVirtualKeyboardVisible());
        EXPECT_EQ(HIDE, takeCalls());
    }
}

} // namespace
