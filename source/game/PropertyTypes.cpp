/*
 * Connects the game's property types to JSON and to the life of the objects that hold them. Each
 * type in one list gets a pair of functions that write and read it as JSON, and a set that
 * attaches, detaches and deletes it, all entered in tables keyed by the type's name. Entity
 * pointers are handled apart: they are written as entity paths, and a path read before its object
 * is attached waits as pending until the attach resolves it. initPropertyHandlers fills the tables
 * and must run before they are used.
 */
#include "game/PropertyTypes.h"

#include "game/CameraComponent.h"
#include "game/Component.h"
#include "game/EntityEventComponent.h"
#include "game/EntityPath.h"
#include "lang/Property.h"
#include "lang/PropertyHandlers.h"
#include "lang/PropertyObject.h"
#include "util/PropertyJSON.h"

#include <cstring>

namespace game {

namespace {

using EntityProperty = lang::Property<Entity*>;

struct LoadTime
{
    LoadTime()
    {
        detail::printLoadingComponent(EntityEventComponent::TYPE);
        // The ids of the CHANGED events, where no other unit drew them first.
        lang::Property<math::float2>::changedId();
        lang::Property<math::float4x4>::changedId();
        lang::Property<Anchor>::changedId();
        lang::Property<Entity*>::changedId();
        lang::Property<lang::Identifier>::changedId();
        lang::Property<std::vector<lang::Identifier>>::changedId();
        lang::Property<CameraComponent::ProjectionType>::changedId();
    }
};

const LoadTime s_loadTime;

// A pending path is written as it stands, so an object saved before its attach keeps the
// reference. No entity gives JSON null, which setJSONValue leaves out.
util::JSON toValue(const EntityProperty& property)
{
    if (property.pending())
        return util::JSON(property.pendingPath());
    if (!property.get())
        return util::JSON();
    return util::JSON(EntityPath(*property.get()).str());
}

util::JSON toValue(const Anchor& anchor)
{
    util::JSON json;
    json["VAnchor"] = util::JSON::fromInt64(anchor.v);
    json["HAnchor"] = util::JSON::fromInt64(anchor.h);
    return json;
}

util::JSON toValue(const math::float2& v)
{
    util::JSON json;
    json[0u] = static_cast<double>(v.x);
    json[1u] = static_cast<double>(v.y);
    return json;
}

util::JSON toValue(const math::float4x4& m)
{
    util::JSON json;
    // Row by row: element 6 is row 1, column 2, since 6 / 4 = 1 and 6 % 4 = 2. fromValue reads the
    // same order.
    for (unsigned i = 0; i < 16; ++i)
        json[i] = static_cast<double>(m(static_cast<int>(i / 4), static_cast<int>(i % 4)));
    return json;
}

util::JSON toValue(CameraComponent::ProjectionType type)
{
    return util::JSON::fromInt64(type);
}

util::JSON toValue(const lang::Identifier& id)
{
    return util::JSON(id.name());
}

util::JSON toValue(const std::vector<lang::Identifier>& ids)
{
    // An empty list is an empty array, so it reads back.
    util::JSON::ArrayType elements;
    elements.reserve(ids.size());
    for (const lang::Identifier& id : ids)
        elements.emplace_back(id.name());
    return util::JSON(elements);
}

// Declared without a general body, so a type needs its own specialisation below. Entity* has none,
// as getJSONValue sends it to readEntity.
template <class T>
T fromValue(const util::JSON& source);

template <>
Anchor fromValue<Anchor>(const util::JSON& source)
{
    const int v = source.get("VAnchor").getInt();
    const int h = source.get("HAnchor").getInt();
    return Anchor(static_cast<Anchor::VAnchor>(v), static_cast<Anchor::HAnchor>(h));
}

template <>
math::float2 fromValue<math::float2>(const util::JSON& source)
{
    return math::float2(util::floatFromJSON(source[0u]), util::floatFromJSON(source[1u]));
}

template <>
math::float4x4 fromValue<math::float4x4>(const util::JSON& source)
{
    math::float4x4 m(0.f);
    for (unsigned i = 0; i < 16; ++i)
        m(static_cast<int>(i / 4), static_cast<int>(i % 4)) = util::floatFromJSON(source[i]);
    return m;
}

template <>
CameraComponent::ProjectionType fromValue<CameraComponent::ProjectionType>(const util::JSON& source)
{
    return static_cast<CameraComponent::ProjectionType>(source.getInt());
}

template <>
lang::Identifier fromValue<lang::Identifier>(const util::JSON& source)
{
    return lang::Identifier(source.getString());
}

template <>
std::vector<lang::Identifier> fromValue<std::vector<lang::Identifier>>(const util::JSON& source)
{
    std::vector<lang::Identifier> ids;
    // Files written with an empty list as null still load.
    if (source.isNull())
        return ids;
    const util::JSON::ArrayType& elements = source.getArray();
    ids.reserve(elements.size());
    for (const util::JSON& e : elements)
        ids.emplace_back(e.getString());
    return ids;
}

// A path read into an attached object resolves at once; otherwise it waits for the attach.
// A dynamic property of the name and type that is already there (a script's declared
// property) takes the value, so that its hook hears of it.
void readEntity(const util::JSON& source, lang::PropertyObject& object, const std::string& name, const char* type)
{
    // A null source clears the reference: an existing property is set to null and its pending path
    // is dropped.
    const bool isPath = !source.isNull();
    const std::string path = isPath ? source.getString() : std::string();
    Entity* resolved = isPath && object.attached() ? EntityPath::getEntity(path) : nullptr;
    // While a path waits, the value is null; toValue checks the pending path first, so saving
    // still writes it.
    const auto assign = [&](EntityProperty& property) {
        property.set(resolved);
        if (isPath && !resolved)
            property.setPendingPath(path);
        else
            property.clearPendingPath();
    };
    if (!type) {
        assign(object.getProperty<Entity*>(name));
        return;
    }
    const lang::PropertyObject::DynamicScope scope(object, name);
    // Both tests are needed: a property of the same name but another type is not assigned through
    // Entity* but goes on to the registration below.
    if (object.findDynamicProperty(name) && std::strcmp(object.getPropertyType(name), type) == 0) {
        assign(object.getProperty<Entity*>(name));
        return;
    }
    object.registerProperty<Entity*>(name, resolved);
    if (isPath && !resolved)
        object.getProperty<Entity*>(name).setPendingPath(path);
}

} // namespace

// With no entity to write, target keeps what it held. For a float2 only elements 0 and 1 are set,
// so further elements in target survive.
template <class T>
void setJSONValue(util::JSON& target, const lang::PropertyObject& object, const std::string& name)
{
    const lang::Property<T>& property = object.getProperty<T>(name);
    if constexpr (std::is_same_v<T, Entity*>) {
        util::JSON value = toValue(property);
        if (!value.isNull())
            target = std::move(value);
    } else if constexpr (std::is_same_v<T, math::float2> || std::is_same_v<T, math::float4x4>) {
        // Element by element, into what the target already holds.
        const util::JSON value = toValue(property.get());
        for (unsigned i = 0; i < value.getArray().size(); ++i)
            target[i] = value[i];
    } else {
        target = toValue(property.get());
    }
}

// For types other than Entity*, a given type name means the value is registered under the name;
// without one it goes to the object's property of that name, which may refuse it. The conversion
// comes before either, so one that throws leaves the object unchanged.
template <class T>
void getJSONValue(const util::JSON& source, lang::PropertyObject& object, const std::string& name, const char* type)
{
    if constexpr (std::is_same_v<T, Entity*>) {
        readEntity(source, object, name, type);
    } else {
        const T value = fromValue<T>(source);
        if (type) {
            object.registerProperty<T>(name, value);
            return;
        }
        object.getProperty<T>(name).setUnlessRefused(value);
    }
}

// The order matters: the pending path is resolved, then the entity is stored and the path cleared,
// and the property is attached last, when its value is settled.
template <class T>
void attachProperty(lang::PropertyObject& object, const std::string& name)
{
    lang::Property<T>& property = object.getProperty<T>(name);
    if constexpr (std::is_same_v<T, Entity*>) {
        if (property.pending()) {
            // Throws while the property stays pending and detached.
            Entity* entity = EntityPath::getEntity(property.pendingPath());
            property.set(entity);
        }
        property.clearPendingPath();
    }
    property.attach();
}

template <class T>
void detachProperty(lang::PropertyObject& object, const std::string& name)
{
    object.getProperty<T>(name).detach();
}

template <class T>
void deleteProperty(lang::PropertyObject& object, const std::string& name)
{
    object.getProperty<T>(name).release();
}

namespace {

template <class... T>
struct TypeList
{
};

// The fold over the comma makes one assignment per type, left to right. Indexing adds a missing
// name and overwrites one already there.
template <class... T>
void setConverters(TypeList<T...>)
{
    auto& converters = util::getJSONPropertyConverters();
    ((converters[lang::PropertyTypeName<T>::value] = util::JSONPropertyConverter(&setJSONValue<T>, &getJSONValue<T>)),
     ...);
}

template <class... T>
void setHandlers(TypeList<T...>)
{
    auto& handlers = lang::getPropertyHandlers();
    ((handlers[lang::PropertyTypeName<T>::value] =
          lang::PropertyHandlers(&attachProperty<T>, &detachProperty<T>, &deleteProperty<T>)),
     ...);
}

// The order of the tables.
using Types = TypeList<Entity*, Anchor, math::float2, math::float4x4, CameraComponent::ProjectionType, lang::Identifier,
                       std::vector<lang::Identifier>>;

} // namespace

void createJSONPropertyConverters()
{
    setConverters(Types());
}

void createPropertyHandlers()
{
    setHandlers(Types());
}

// The util and lang functions run first, so a game entry replaces one of theirs with the same type
// name.
void initPropertyHandlers()
{
    util::createJSONPropertyConverters();
    createJSONPropertyConverters();
    lang::createPropertyHandlers();
    createPropertyHandlers();
}

} // namespace game
