/*
 * Appends the body of each fixture Box2D reports to the caller's vector, so a body with several
 * reported fixtures appears several times.
 */
#include "physics/QueryCallback.h"

#include <box2d/box2d.h>

QueryCallback::QueryCallback(const b2Vec2& point_, std::vector<b2Body*>* out_, bool includeStatic_)
    : point(point_), out(out_), includeStatic(includeStatic_)
{
}

QueryCallback::~QueryCallback() = default;

bool QueryCallback::ReportFixture(b2Fixture* fixture)
{
    b2Body* body = fixture->GetBody();
    if (includeStatic || body->GetType() != b2_staticBody)
        out->push_back(body);
    return true;
}
