/*
 * Fills and serves the table that maps a type name to the attach, detach and delete functions for
 * properties of that type. createPropertyHandlers must run before objects attach, since their
 * walks skip a type that has no entry.
 */
#include "lang/PropertyHandlers.h"

#include <string>
#include <vector>

namespace lang {

namespace {

template <class... T>
struct TypeList
{
};

using BasicTypes = TypeList<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned int, long,
                            unsigned long, long long, unsigned long long, float, double, long double, std::string,
                            std::vector<std::string>>;

template <class... T>
void setHandlers(TypeList<T...>)
{
    // Assigning by key makes a repeated call harmless: it rewrites these entries and leaves those
    // of other types alone.
    auto& handlers = getPropertyHandlers();
    ((handlers[PropertyTypeName<T>::value] = PropertyHandlers(&attachProperty<T>, &detachProperty<T>,
                                                               &deleteProperty<T>)),
     ...);
}

template <class... T>
void drawChangedIds(TypeList<T...>)
{
    (Property<T>::changedId(), ...);
}

// The basic types' change ids are drawn at load time, before any property exists.
const bool changedIdsDrawn = (drawChangedIds(BasicTypes()), true);

} // namespace

std::map<std::string, PropertyHandlers>& getPropertyHandlers()
{
    static std::map<std::string, PropertyHandlers> handlers;
    return handlers;
}

void createPropertyHandlers()
{
    setHandlers(BasicTypes());
}

} // namespace lang
