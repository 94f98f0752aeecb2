#pragma once

#include "lang/Property.h"
#include "lang/PropertyTypeName.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace lang {

// Base of objects with named, typed, observable properties: static ones, members
// that each class registers in its constructor and records once per class, and
// dynamic ones, created for one object at run time and owned by it.
class PropertyObject
{
public:
    struct Record
    {
        // A constant string that lives as long as the process; compared by its characters.
        const char* type;
        // Static: byte distance from the PropertyObject part to the member.
        // Dynamic: the property's slot in the object's dynamic storage.
        std::ptrdiff_t offset;
    };

    // Ordered by name, byte by byte; every walk goes in this order.
    using PropertyMap = std::map<std::string, Record>;

    // While it lives, lookups of name on the object reach its dynamic property of that
    // name even when a static one hides it. Walks over the dynamic table hand each
    // entry to name-based handlers inside one.
    class DynamicScope
    {
    public:
        DynamicScope(const PropertyObject& object, const std::string& name) noexcept
            : m_object(object), m_previous(object.m_dynamicScope)
        {
            object.m_dynamicScope = &name;
        }
        ~DynamicScope() { m_object.m_dynamicScope = m_previous; }
        DynamicScope(const DynamicScope&) = delete;
        DynamicScope& operator=(const DynamicScope&) = delete;

    private:
        const PropertyObject& m_object;
        const std::string* m_previous;
    };

    PropertyObject();
    // Runs the delete handlers of the dynamic properties; no detach, no event.
    virtual ~PropertyObject();
    PropertyObject(const PropertyObject&) = delete;
    PropertyObject& operator=(const PropertyObject&) = delete;

    // The static table of the object's class. This one is the base's and stays empty;
    // a class with properties overrides it to return its own function-static table.
    virtual PropertyMap& getProperties() const;
    virtual const PropertyMap& getDynamicProperties() const;

    bool attached() const noexcept { return m_attached; }
    void attach();
    void detach();

    // A member as a static property. A second object of the class registering the
    // same member keeps the entry; the name at another place throws.
    template <class T>
    void registerProperty(const std::string& name, Property<T>& member, const std::type_identity_t<T>& value,
                          const typename Property<T>::Hook& hook)
    {
        addStaticRecord(name, PropertyTypeName<T>::value, offsetOf(&member));
        member.setHook(hook);
        // Silent while detached, as set is.
        if (member.attached() && !hook.empty())
            hook(member);
        member.set(value);
    }

    // The dynamic forms take T explicitly: registerProperty<std::string>("name", "text").
    template <class T>
    void registerProperty(const std::string& name, const std::type_identity_t<T>& value)
    {
        registerProperty<T>(name, value, typename Property<T>::Hook(), false);
    }

    // With reuse, an existing dynamic property of the name and type gets the hook and
    // keeps its value.
    template <class T>
    void registerProperty(const std::string& name, const std::type_identity_t<T>& value,
                          const typename Property<T>::Hook& hook, bool reuse)
    {
        const char* type = PropertyTypeName<T>::value;
        if (void* existing = reuseDynamic(name, type, reuse)) {
            Property<T>& property = *static_cast<Property<T>*>(existing);
            if (!property.hook().empty() && property.hook() != hook)
                throwHookTaken(name);
            property.setHook(hook);
            if (property.attached() && !hook.empty())
                hook(property);
            return;
        }
        auto owned = std::make_unique<Property<T>>(value);
        Property<T>& property = *owned;
        property.setHook(hook);
        addDynamic(name, type, DynamicSlot(owned.release(), &destroy<T>));
        if (m_attached)
            property.attach();
    }

    // The named property after a type check; writable even through a const object.
    template <class T>
    Property<T>& getProperty(const std::string& name) const
    {
        return *static_cast<Property<T>*>(findProperty(name, PropertyTypeName<T>::value));
    }

    const char* getPropertyType(const std::string& name) const;
    // Only the dynamic table is asked.
    bool findDynamicProperty(const std::string& name) const;

protected:
    void attachProperties();
    void attachDynamicProperties();
    void detachProperties();
    void detachDynamicProperties();
    void destroyDynamicProperties();

private:
    using DynamicSlot = std::unique_ptr<void, void (*)(void*)>;

    template <class T>
    static void destroy(void* property) noexcept
    {
        delete static_cast<Property<T>*>(property);
    }

    std::ptrdiff_t offsetOf(const void* member) const noexcept
    {
        return static_cast<const char*>(member) - reinterpret_cast<const char*>(this);
    }

    void addStaticRecord(const std::string& name, const char* type, std::ptrdiff_t offset);
    // The existing property to reuse, or null when the name is new; throws when it may not be reused.
    void* reuseDynamic(const std::string& name, const char* type, bool reuse) const;
    void addDynamic(const std::string& name, const char* type, DynamicSlot slot);
    [[noreturn]] static void throwHookTaken(const std::string& name);
    const Record* findRecord(const std::string& name, bool& dynamic) const;
    void* findProperty(const std::string& name, const char* type) const;
    void* dynamicAddress(const Record& record) const;

    std::vector<DynamicSlot> m_dynamicStorage;
    PropertyMap m_dynamicProperties;
    bool m_attached;
    mutable const std::string* m_dynamicScope;
};

} // namespace lang
