#pragma once

#include <box2d/b2_math.h>
#include <box2d/b2_world_callbacks.h>

#include <vector>

class b2Body;

// Collects the bodies whose fixtures' fattened boxes overlap a query box.
class QueryCallback : public b2QueryCallback
{
public:
    QueryCallback(const b2Vec2& point, std::vector<b2Body*>* out, bool includeStatic);
    ~QueryCallback() override;

    // Always goes on with the query.
    bool ReportFixture(b2Fixture* fixture) override;

    // The query centre; kept for callers that want it.
    b2Vec2 point;
    std::vector<b2Body*>* out;
    bool includeStatic;
};
