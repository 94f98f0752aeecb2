#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace game {

class Entity;

namespace detail {

// The tree as the queued moves will leave it. An entity with moves still queued has
// a record of them, oldest first; every other entity stands where its links say. The
// records follow the queue: each entry takes its move off as it runs, and a cleared
// queue drops them all. Records name entities by plain pointers: the queued entries
// hold every entity they name, and records outlive no entry.
class TreePlan
{
public:
    struct Move
    {
        // The new parent of a setParent; null for a detach alone.
        Entity* parent;
        // The move's detach entry has run.
        bool detached = false;
        // The detach entry found that the attach could not be made, and did nothing.
        bool refused = false;
    };

    static TreePlan& get();

    // Records a move queued for entity: under parent, or a detach alone.
    void queue(Entity* entity, Entity* parent);
    // The oldest move still queued for entity, null when none.
    Move* front(const Entity* entity);
    void pop(const Entity* entity);

    // Where entity will stand. Counts past limit end at limit + 1, which also keeps a
    // plan that no longer matches the links from looping.
    Entity* parentOf(const Entity* entity);
    // Entities from the top of entity's tree down to entity, both counted.
    int depthOf(const Entity* entity, int limit);
    // Levels of entity's subtree, entity counted.
    int heightOf(const Entity* entity, int limit);
    // True when entity is top or below it.
    bool within(const Entity* entity, const Entity* top, int limit);

private:
    struct Record
    {
        std::vector<Move> moves;
    };

    // Drops the records of a queue that was cleared.
    void sync();
    void index(Entity* entity, Entity* parent);
    void unindex(Entity* entity, Entity* parent);
    bool moving(const Entity* entity) const;

    std::unordered_map<const Entity*, Record> m_records;
    // The entities whose last queued move goes under the key.
    std::unordered_map<const Entity*, std::unordered_set<Entity*>> m_children;
    unsigned long m_clears = 0;
    std::vector<std::pair<const Entity*, int>> m_stack;
};

} // namespace detail
} // namespace game
