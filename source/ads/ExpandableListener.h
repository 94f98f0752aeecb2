#pragma once

namespace ads {

class Expandable;

// Empty defaults: a listener overrides what it needs.
class ExpandableListener
{
public:
    virtual void onExpandableWillExpand(Expandable&) {}
    virtual void onExpandableHidden(Expandable&) {}
    virtual void onExpandableSizeChanged(Expandable&, int /*width*/, int /*height*/) {}
    virtual void onExpandableRequestCompleted(Expandable&, bool /*success*/) {}

protected:
    ~ExpandableListener() = default;
};

} // namespace ads
