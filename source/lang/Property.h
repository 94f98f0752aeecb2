#pragma once

#include "lang/FastDelegate.h"
#include "lang/ValueAccessorModifier.h"
#include "lang/event.h"

#include <memory>
#include <type_traits>

namespace lang {

// A named value of a lang::PropertyObject. While attached, a real change runs the
// owner's hook and then fires CHANGED for this property with the old value.
template <class T, class M = ValueAccessorModifier<T>>
class Property : public M
{
public:
    using Hook = FastDelegate1<Property&>;
    using ChangedEvent = event::SourcedEvent<void(Property&, const T&)>;

    // The id of every property of this type; listen to one property through
    // ChangedEvent(CHANGED, &property).
    static const ChangedEvent CHANGED;

    Property() = default;
    explicit Property(const T& value) : M(value) {}
    // CHANGED is keyed by the address, so a property never moves.
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    bool attached() const noexcept { return m_attached; }
    const Hook& hook() const noexcept { return m_hook; }
    void setHook(const Hook& hook) noexcept { m_hook = hook; }

    void set(const T& value)
    {
        if (!m_attached) {
            this->m_value = value;
            return;
        }
        // == decides: +0 equals -0 and the stored sign stays; NaN always changes.
        if (value == this->m_value)
            return;
        const T old(this->m_value);
        this->m_value = value;
        notify(old);
    }

    // Notifies once with the current value, changed or not.
    void attach()
    {
        const T current(this->m_value);
        m_attached = true;
        notify(current);
    }

    void detach() noexcept { m_attached = false; }

    // Sets the value without notice: undoes a set that a hook or listener refused.
    void restore(const T& value) { this->m_value = value; }

    // set, but a value that a hook or listener refuses, by throwing, is not kept.
    void setUnlessRefused(const T& value)
    {
        if (!m_attached) {
            this->m_value = value;
            return;
        }
        const T old(this->m_value);
        try {
            set(value);
        } catch (...) {
            restore(old);
            throw;
        }
    }

    // Drops what the value owns, without notice; the delete handlers' step.
    void release()
    {
        if constexpr (std::is_nothrow_default_constructible_v<T>) {
            std::destroy_at(&this->m_value);
            std::construct_at(&this->m_value);
        } else {
            this->m_value = T();
        }
    }

    // Draws the id of CHANGED on first use, so units may fix the drawing order.
    static event::event_id_t changedId()
    {
        static const event::event_id_t id = event::detail::getNextID();
        return id;
    }

private:
    void notify(const T& old)
    {
        if (!m_hook.empty())
            m_hook(*this);
        event::call(ChangedEvent(changedId(), this), *this, old);
    }

    bool m_attached = false;
    Hook m_hook;
};

template <class T, class M>
const typename Property<T, M>::ChangedEvent Property<T, M>::CHANGED(Property<T, M>::changedId(), nullptr);

} // namespace lang
