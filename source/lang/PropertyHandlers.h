#pragma once

#include "lang/PropertyObject.h"

#include <map>
#include <string>

namespace lang {

using propertyAttachFn = void (*)(PropertyObject& object, const std::string& name);
using propertyDetachFn = void (*)(PropertyObject& object, const std::string& name);
using propertyDeleteFn = void (*)(PropertyObject& object, const std::string& name);

// What attaching, detaching and destroying an object do to its properties of one type.
struct PropertyHandlers
{
    PropertyHandlers(propertyAttachFn attach = nullptr, propertyDetachFn detach = nullptr,
                     propertyDeleteFn del = nullptr) noexcept
        : attachFunc(attach), detachFunc(detach), deleteFunc(del)
    {
    }

    propertyAttachFn attachFunc;
    propertyDetachFn detachFunc;
    propertyDeleteFn deleteFunc;
};

// Keyed by type name; created empty on first use, filled at start-up, frame thread only.
std::map<std::string, PropertyHandlers>& getPropertyHandlers();

// Sets the entries of the seventeen basic types.
void createPropertyHandlers();

template <class T>
void attachProperty(PropertyObject& object, const std::string& name)
{
    object.getProperty<T>(name).attach();
}

template <class T>
void detachProperty(PropertyObject& object, const std::string& name)
{
    object.getProperty<T>(name).detach();
}

template <class T>
void deleteProperty(PropertyObject& object, const std::string& name)
{
    object.getProperty<T>(name).release();
}

} // namespace lang
