#pragma once

#include "lang/log.h"

#include <functional>
#include <string>
#include <vector>

namespace game {

// Named states of which exactly one is current. Leaving runs the old state's exit,
// then tells the observer; entering tells the observer, then runs the enter.
// A callback runs from a copy and states are looked up again after it, so it may add
// states or replace callbacks.
template <class Name>
class ExclusiveStateMachine
{
public:
    enum Event
    {
        ENTER = 0,
        EXIT = 1
    };

    struct State
    {
        Name name;
        std::function<void()> enter;
        std::function<void()> exit;
    };

    using Observer = std::function<void(const Name&, Event)>;

    explicit ExclusiveStateMachine(const Name& first) : currentState(first) { insertState(first); }

    ~ExclusiveStateMachine()
    {
        if (State* current = findState(currentState))
            run(current->exit);
        if (observer)
            run(observer, currentState, EXIT);
    }

    ExclusiveStateMachine(const ExclusiveStateMachine&) = delete;
    ExclusiveStateMachine& operator=(const ExclusiveStateMachine&) = delete;

    State* findState(const Name& name)
    {
        for (State& s : states)
            if (s.name == name)
                return &s;
        return nullptr;
    }

    State& insertState(const Name& name)
    {
        if (State* s = findState(name))
            return *s;
        states.push_back(State{name, {}, {}});
        return states.back();
    }

    const Name& getCurrentState() const noexcept { return currentState; }

    // The callback of a state runs at once when it concerns the current state: the
    // new enter, or the exit it replaces.
    void registerListener(const Name& name, Event event, const std::function<void()>& callback)
    {
        State* state = findState(name);
        if (!state)
            return;
        const bool current = state->name == currentState;
        if (event == ENTER) {
            state->enter = callback;
            if (current)
                run(state->enter);
        } else if (event == EXIT) {
            if (current)
                run(state->exit);
            if (State* again = findState(name))
                again->exit = callback;
        }
    }

    void setObserver(const Observer& o)
    {
        if (observer)
            run(observer, currentState, EXIT);
        observer = o;
        if (observer)
            run(observer, currentState, ENTER);
    }

    // Nothing for the current state or one that does not exist; false for the latter.
    bool setState(const Name& target)
    {
        if (target == currentState)
            return true;
        State* next = findState(target);
        if (!next)
            return false;
        const Name targetName = next->name;
        if (State* current = findState(currentState))
            run(current->exit);
        if (observer)
            run(observer, currentState, EXIT);
        currentState = targetName;
        if (observer)
            run(observer, currentState, ENTER);
        if (State* entered = findState(currentState))
            run(entered->enter);
        return true;
    }

    static const char* getEventName(Event event)
    {
        switch (event) {
        case ENTER: return "ENTER";
        case EXIT: return "EXIT";
        }
        lang::log::log("", __FILE__, "getEventName", __LINE__, 1,
                       "ExclusiveStateMachine::getEventName( %d ) - Given value is not enumerated. (Or this "
                       "function is not up to date)",
                       static_cast<int>(event));
        return "<fail>";
    }

    static Event getEvent(const std::string& name)
    {
        if (name == "ENTER")
            return ENTER;
        if (name != "EXIT")
            lang::log::log("", __FILE__, "getEvent", __LINE__, 1,
                           "ExclusiveStateMachine::getEvent( %s ) - Name '%s' doesn't match enum Event.",
                           name.c_str(), name.c_str());
        return EXIT;
    }

private:
    template <class F, class... A>
    static void run(const F& f, const A&... args)
    {
        if (!f)
            return;
        const F copy(f);
        copy(args...);
    }

    Name currentState;
    std::vector<State> states;
    Observer observer;
};

} // namespace game
