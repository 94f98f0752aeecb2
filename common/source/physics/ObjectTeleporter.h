#pragma once

#include <box2d/b2_math.h>

#include <string>

class GameObject;
class b2Body;

// A deferred teleport of one game object; the base moves it at once.
class ObjectTeleporter
{
public:
    ObjectTeleporter(std::string identifier, GameObject* object, b2Vec2 exitPosition, b2Vec2 exitVelocity,
                     float exitAngle);
    ObjectTeleporter(const ObjectTeleporter&) = delete;
    ObjectTeleporter& operator=(const ObjectTeleporter&) = delete;
    virtual ~ObjectTeleporter();

    // True when the teleport is finished.
    virtual bool update(float dt);
    virtual bool canBeAborted() const;
    virtual bool removeOnObjectRemove() const;
    // The same teleport for another object; the caller owns the copy.
    virtual ObjectTeleporter* inheritCopy(GameObject* object) const;
    // Puts the object at the exit: drawn pose, both stored transforms, velocity and body.
    virtual void execute();

    std::string getIdentifier() const { return identifier; }
    b2Body* getBody();
    GameObject* getObject() const { return object; }

protected:
    // The identifier with the first occurrence of this object's name replaced by the other's.
    std::string identifierFor(const GameObject* other) const;

    GameObject* object;
    b2Vec2 exitPosition;
    b2Vec2 exitVelocity;
    std::string identifier;
    float exitAngle;
    // Kept apart: the object may be gone while its teleporter waits for the frame.
    std::string objectName;
};
