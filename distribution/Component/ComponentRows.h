#pragma once

// Adapters every class of the module shares.

#include "distribution/Component/Component.h"

namespace distribution::component_module::rows {

// The table the object's class returns, through the virtual call.
template <class T>
PropertyMap* properties(const T* c)
{
    return &c->getProperties();
}

// The class's own static table, whatever the object's class.
template <class T>
PropertyMap* propertiesImpl(const T* c)
{
    return &c->T::getProperties();
}

// A new value for the caller, from the object's own override.
template <class T>
util::JSON description(const T* c)
{
    return c->getDescription();
}

template <class T>
util::JSON serialized(const T* c)
{
    return c->serialize();
}

template <class T>
void deserialize(T* c, const util::JSON& data)
{
    c->deserialize(data);
}

} // namespace distribution::component_module::rows

// Rows of a class's methods: CX_ROWS(Class) then CX_ROW(row, "method", ...) per method.
#define CX_ROW_OF(cls, name, method, ...)                                                                              \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::" cls "::" method, .luaName = cls "_" method, __VA_ARGS__                                     \
    }
