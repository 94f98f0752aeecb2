#pragma once

#include <string>

namespace game {

class Entity;

// The dot-separated names from the scene root down to an entity.
class EntityPath
{
public:
    explicit EntityPath(const std::string& path) : m_path(path) {}
    explicit EntityPath(const Entity& entity) { createPath(entity); }

    void createPath(const Entity& entity);
    void appendParent(const Entity* entity);

    const std::string& str() const noexcept { return m_path; }
    operator const std::string&() const noexcept { return m_path; }

    // The entity at path below the scene root; throws lang::Exception
    // "Entity \"{0}\" not found", never returns null.
    static Entity* getEntity(const std::string& path);

private:
    std::string m_path;
};

} // namespace game
