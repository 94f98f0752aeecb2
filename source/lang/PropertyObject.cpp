/*
 * Finds an object's properties by name and attaches, detaches or destroys them together. Records
 * come from two tables: the static one holds byte offsets from the object, the dynamic one holds
 * slot numbers into m_dynamicStorage. findRecord chooses the table, and findProperty checks the
 * type and turns the record into an address. The group operations go through runHandlers, whose
 * handlers come back in through getProperty, so both tables must stay intact while it runs.
 */
#include "lang/PropertyObject.h"

#include "lang/Exception.h"
#include "lang/Format.h"
#include "lang/PropertyHandlers.h"

#include <cstring>

namespace lang {

namespace {

using HandlerField = propertyAttachFn PropertyHandlers::*;

// Runs one kind of handler for every entry of table whose type has one. Dynamic
// entries are handed over inside a scope, so the handler's lookup by name reaches
// the dynamic property even when a static one has the same name.
void runHandlers(PropertyObject& object, const PropertyObject::PropertyMap& table, HandlerField field, bool dynamic)
{
    const auto& handlers = getPropertyHandlers();
    for (const auto& [name, record] : table) {
        auto it = handlers.find(record.type);
        if (it == handlers.end())
            continue;
        // The three handler kinds share one signature, so a single member pointer type can select
        // any of them.
        propertyAttachFn handler = it->second.*field;
        if (!handler)
            continue;
        if (dynamic) {
            PropertyObject::DynamicScope scope(object, name);
            handler(object, name);
        } else {
            handler(object, name);
        }
    }
}

[[noreturn]] void throwAlreadyRegistered(const std::string& name)
{
    throw Exception(Format("Property \"{0}\" already registered", name));
}

[[noreturn]] void throwNotFound(const std::string& name)
{
    throw Exception(Format("Property \"{0}\" not found", name));
}

// Callers cast the untyped address they get to Property<T>, so this test must pass before an
// address is handed out.
void checkType(const std::string& name, const char* requested, const PropertyObject::Record& record)
{
    if (std::strcmp(requested, record.type) != 0)
        throw Exception(
            Format("Property \"{0}\" type mismatch. Requested \"{1}\", actual \"{2}\"", name, requested, record.type));
}

} // namespace

PropertyObject::PropertyObject() : m_attached(false), m_dynamicScope(nullptr) {}

PropertyObject::~PropertyObject()
{
    // Members of derived classes, and with them the static properties, are already gone here, so
    // only the dynamic ones may still be touched.
    destroyDynamicProperties();
}

PropertyObject::PropertyMap& PropertyObject::getProperties() const
{
    static PropertyMap offsets;
    return offsets;
}

const PropertyObject::PropertyMap& PropertyObject::getDynamicProperties() const
{
    return m_dynamicProperties;
}

void PropertyObject::attach()
{
    // Set before the walks, so hooks and listeners that run during them already see the object as
    // attached.
    m_attached = true;
    attachProperties();
    attachDynamicProperties();
}

void PropertyObject::detach()
{
    detachProperties();
    detachDynamicProperties();
    m_attached = false;
}

void PropertyObject::attachProperties()
{
    runHandlers(*this, getProperties(), &PropertyHandlers::attachFunc, false);
}

void PropertyObject::attachDynamicProperties()
{
    runHandlers(*this, getDynamicProperties(), &PropertyHandlers::attachFunc, true);
}

void PropertyObject::detachProperties()
{
    runHandlers(*this, getProperties(), &PropertyHandlers::detachFunc, false);
}

void PropertyObject::detachDynamicProperties()
{
    runHandlers(*this, getDynamicProperties(), &PropertyHandlers::detachFunc, true);
}

void PropertyObject::destroyDynamicProperties()
{
    // The delete handlers look each property up by name, so they run before the tables are
    // cleared. Clearing the storage then frees the properties themselves, including those whose
    // type has no handler.
    runHandlers(*this, getDynamicProperties(), &PropertyHandlers::deleteFunc, true);
    m_dynamicProperties.clear();
    m_dynamicStorage.clear();
}

void PropertyObject::addStaticRecord(const std::string& name, const char* type, std::ptrdiff_t offset)
{
    PropertyMap& table = getProperties();
    auto it = table.find(name);
    // If the first object recorded a name at offset 48, the next one finds 48 and changes nothing,
    // while a member at 56 under that name throws.
    if (it == table.end())
        table.emplace(name, Record{type, offset});
    else if (it->second.offset != offset)
        throwAlreadyRegistered(name);
}

void* PropertyObject::reuseDynamic(const std::string& name, const char* type, bool reuse) const
{
    // The static table isn't asked, so a dynamic property may share a static one's name; it is
    // then hidden outside a DynamicScope.
    auto it = m_dynamicProperties.find(name);
    if (it == m_dynamicProperties.end())
        return nullptr;
    if (!reuse)
        throwAlreadyRegistered(name);
    checkType(name, type, it->second);
    return dynamicAddress(it->second);
}

void PropertyObject::addDynamic(const std::string& name, const char* type, DynamicSlot slot)
{
    // With room reserved, push_back can't fail after the record is in the map, so no record is
    // left without its slot. If an earlier step throws, slot still owns the property and frees it.
    m_dynamicStorage.reserve(m_dynamicStorage.size() + 1);
    // The size before the push is the new index: with two slots filled, the record gets 2.
    m_dynamicProperties.emplace(name, Record{type, std::ptrdiff_t(m_dynamicStorage.size())});
    m_dynamicStorage.push_back(std::move(slot));
}

void PropertyObject::throwHookTaken(const std::string& name)
{
    throw Exception(Format("Property \"{0}\" already have set function", name));
}

// A scoped name tries the dynamic table first; otherwise static comes before dynamic. The flag is
// written only on a hit and tells the caller how to read the record's offset.
const PropertyObject::Record* PropertyObject::findRecord(const std::string& name, bool& dynamic) const
{
    const PropertyMap& dynamics = getDynamicProperties();
    if (m_dynamicScope && *m_dynamicScope == name) {
        auto it = dynamics.find(name);
        if (it != dynamics.end()) {
            dynamic = true;
            return &it->second;
        }
    }
    const PropertyMap& statics = getProperties();
    auto it = statics.find(name);
    if (it != statics.end()) {
        dynamic = false;
        return &it->second;
    }
    it = dynamics.find(name);
    if (it != dynamics.end()) {
        dynamic = true;
        return &it->second;
    }
    return nullptr;
}

void* PropertyObject::findProperty(const std::string& name, const char* type) const
{
    bool dynamic = false;
    const Record* record = findRecord(name, dynamic);
    if (!record)
        throwNotFound(name);
    checkType(name, type, *record);
    if (dynamic)
        return dynamicAddress(*record);
    // Reverses offsetOf: with the PropertyObject part at address 1000 and an offset of 48, the
    // member is at 1048.
    return const_cast<char*>(reinterpret_cast<const char*>(this)) + record->offset;
}

void* PropertyObject::dynamicAddress(const Record& record) const
{
    // Slots are only appended until all are cleared together, so a recorded index stays right.
    // Growing the vector moves the owning pointers, not the properties, whose addresses key their
    // events.
    return m_dynamicStorage[static_cast<size_t>(record.offset)].get();
}

const char* PropertyObject::getPropertyType(const std::string& name) const
{
    bool dynamic = false;
    const Record* record = findRecord(name, dynamic);
    if (!record)
        throwNotFound(name);
    return record->type;
}

bool PropertyObject::findDynamicProperty(const std::string& name) const
{
    const PropertyMap& dynamics = getDynamicProperties();
    return dynamics.find(name) != dynamics.end();
}

} // namespace lang
