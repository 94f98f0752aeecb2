#pragma once

namespace ads {

class Banner;

// Empty defaults: a listener overrides what it needs.
class BannerListener
{
public:
    virtual void onBannerHidden(Banner&) {}
    virtual void onBannerSizeChanged(Banner&, int /*width*/, int /*height*/) {}
    virtual void onBannerRequestCompleted(Banner&, bool /*success*/) {}

protected:
    ~BannerListener() = default;
};

} // namespace ads
