#pragma once

// The scene framework's property value types: their type names, the pending path
// of entity references, and the handlers and JSON converters that plug them into
// lang::getPropertyHandlers and util::getJSONPropertyConverters.

#include "game/Anchor.h"
#include "game/EntityRef.h"
#include "lang/Identifier.h"
#include "lang/PropertyTypeName.h"
#include "lang/ValueAccessorModifier.h"
#include "math/float2.h"
#include "math/float4x4.h"
#include "util/JSON.h"

#include <string>
#include <utility>
#include <vector>

namespace game {
class Entity;
}

namespace lang {

class PropertyObject;

template <>
struct PropertyTypeName<game::Entity*>
{
    static constexpr const char* value = "game::Entity*";
};
template <>
struct PropertyTypeName<game::Anchor>
{
    static constexpr const char* value = "game::Anchor";
};
template <>
struct PropertyTypeName<math::float2>
{
    static constexpr const char* value = "math::float2";
};
template <>
struct PropertyTypeName<math::float4x4>
{
    static constexpr const char* value = "math::float4x4";
};
template <>
struct PropertyTypeName<Identifier>
{
    static constexpr const char* value = "lang::Identifier";
};
template <>
struct PropertyTypeName<std::vector<Identifier>>
{
    static constexpr const char* value = "std::vector<lang::Identifier>";
};

// An entity property does not keep its entity: once the entity is gone it reads null.
// A reference read from JSON holds the entity's path until its object is attached;
// the path waits here, beside a null pointer.
template <>
class ValueAccessorModifier<game::Entity*>
{
public:
    ValueAccessorModifier() = default;
    explicit ValueAccessorModifier(game::Entity* value) : m_value(value) {}

    game::Entity* get() const noexcept { return m_value.get(); }
    const game::EntityRef& ref() const noexcept { return m_value; }

    // Pending while the pointer is null and a path is set; a pointer stored since wins.
    bool pending() const noexcept { return !m_value.get() && !m_pendingPath.empty(); }
    const std::string& pendingPath() const noexcept { return m_pendingPath; }
    void setPendingPath(std::string path) { m_pendingPath = std::move(path); }
    void clearPendingPath() noexcept { m_pendingPath.clear(); }

protected:
    game::EntityRef m_value;

private:
    std::string m_pendingPath;
};

} // namespace lang

namespace game {

// Writes the named property's value into target.
template <class T>
void setJSONValue(util::JSON& target, const lang::PropertyObject& object, const std::string& name);
// With a null type, sets the existing property; otherwise creates a dynamic one.
template <class T>
void getJSONValue(const util::JSON& source, lang::PropertyObject& object, const std::string& name, const char* type);
template <class T>
void attachProperty(lang::PropertyObject& object, const std::string& name);
template <class T>
void detachProperty(lang::PropertyObject& object, const std::string& name);
template <class T>
void deleteProperty(lang::PropertyObject& object, const std::string& name);

void createJSONPropertyConverters();
void createPropertyHandlers();
// The built-in entries and then these, converters first; running it again rewrites them.
void initPropertyHandlers();

} // namespace game
