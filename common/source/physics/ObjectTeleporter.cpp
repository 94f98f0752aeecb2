/*
 * Carries one object to a fixed exit pose and velocity once its owner calls update(). In the base
 * class the first call does the whole move and returns true, which tells the owner to drop the
 * teleporter. The object is not owned and must still exist when execute() or getBody() runs.
 */
#include "physics/ObjectTeleporter.h"

#include "physics/GameObject.h"

#include <box2d/box2d.h>

#include <utility>

ObjectTeleporter::ObjectTeleporter(std::string identifier_, GameObject* object_, b2Vec2 exitPosition_,
                                   b2Vec2 exitVelocity_, float exitAngle_)
    : object(object_),
      exitPosition(exitPosition_),
      exitVelocity(exitVelocity_),
      identifier(std::move(identifier_)),
      exitAngle(exitAngle_),
      objectName(object_->name)
{
}

ObjectTeleporter::~ObjectTeleporter() = default;

bool ObjectTeleporter::update(float)
{
    execute();
    return true;
}

bool ObjectTeleporter::canBeAborted() const
{
    return false;
}

bool ObjectTeleporter::removeOnObjectRemove() const
{
    return true;
}

std::string ObjectTeleporter::identifierFor(const GameObject* other) const
{
    std::string id = identifier;
    // An empty name would be found at position 0 and put the other name in front, so it skips the
    // search. With object "bird" and other "egg", "bird_P_T" becomes "egg_P_T".
    const size_t at = objectName.empty() ? std::string::npos : id.find(objectName);
    if (at != std::string::npos)
        id.replace(at, objectName.size(), other->name);
    return id;
}

ObjectTeleporter* ObjectTeleporter::inheritCopy(GameObject* other) const
{
    return new ObjectTeleporter(identifierFor(other), other, exitPosition, exitVelocity, exitAngle);
}

void ObjectTeleporter::execute()
{
    object->drawX = exitPosition.x;
    object->drawY = exitPosition.y;
    for (GameObject::TransformData& slot : object->transformSlots) {
        slot.x = exitPosition.x;
        slot.y = exitPosition.y;
    }
    object->drawAngle = exitAngle;
    // A static body takes no velocity but is still moved below.
    if (object->body->GetType() != b2_staticBody)
        object->body->SetLinearVelocity(exitVelocity);
    object->body->SetTransform(exitPosition, exitAngle);
}

b2Body* ObjectTeleporter::getBody()
{
    return object->body;
}
