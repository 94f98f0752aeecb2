/*
 * Turns an entity into a dotted path of names and finds an entity again from such a path. Both
 * directions start at the scene root, whose own name is the first segment.
 */
#include "game/EntityPath.h"

#include "game/App.h"
#include "game/Entity.h"
#include "lang/Exception.h"
#include "lang/string.h"

#include <vector>

namespace game {

void EntityPath::createPath(const Entity& entity)
{
    m_path.clear();
    appendParent(&entity);
}

void EntityPath::appendParent(const Entity* entity)
{
    // Recursing before appending puts the outermost name first, as in "Root.door.handle". An
    // entity outside the scene root starts at its topmost ancestor.
    if (entity != App::getSceneRoot() && entity->parent())
        appendParent(entity->parent());
    if (!m_path.empty())
        m_path += '.';
    m_path += entity->name();
}

Entity* EntityPath::getEntity(const std::string& path)
{
    Entity* current = App::getSceneRoot();
    if (path.empty() || !current)
        throw lang::Exception(lang::Format("Entity \"{0}\" not found", path));
    std::vector<std::string> segments = lang::string::split(path, ".");
    // A trailing dot ends the last segment and starts none.
    if (segments.size() > 1 && segments.back().empty())
        segments.pop_back();
    if (segments[0] != current->name())
        throw lang::Exception(lang::Format("Entity \"{0}\" not found", path));
    for (size_t i = 1; i < segments.size(); ++i) {
        Entity* child = current->firstChild();
        // The first sibling with the name wins; a later one of the same name is not tried, even if
        // the next segment fails.
        while (child && child->name() != segments[i])
            child = child->nextSibling();
        if (!child)
            throw lang::Exception(lang::Format("Entity \"{0}\" not found", path));
        current = child;
    }
    return current;
}

} // namespace game
