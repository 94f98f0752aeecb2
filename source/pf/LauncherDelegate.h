#pragma once

namespace pf {

// Told how a composed message ended: 3 handed over, 0 failed or not offered.
class LauncherDelegate
{
public:
    virtual void onLaunchResult(int result) = 0;

protected:
    // Never deleted through this interface.
    ~LauncherDelegate() = default;
};

} // namespace pf
