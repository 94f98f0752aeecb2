// The script's local notifications and the push switch. The platform services hand
// their callbacks to the frame, so the listeners below run on the game thread.
#include "core/GameLua.h"

#include "lua/LuaTable.h"
#include "pf/AppSettings.h"
#include "pf/LocalNotifications.h"
#include "pf/RemoteNotifications.h"

void GameLua::registerNotificationFunctions()
{
    registerMethod("setNotificationCallback", this, &GameLua::setNotificationCallback);
    registerMethod("addNotificationAfter", this, &GameLua::addNotificationAfter);
    registerMethod("removeNotification", this, &GameLua::removeNotification);
    registerMethod("removeAllNotifications", this, &GameLua::removeAllNotifications);
    registerMethod("setNotificationsEnabled", this, &GameLua::setNotificationsEnabled);
}

void GameLua::setNotificationCallback(std::string name)
{
    notificationCallback = std::move(name);
}

bool GameLua::addNotificationAfter(std::string id, float seconds, std::string text)
{
    if (appSettings->isBoolean("gamenotifications") && !appSettings->getBoolean("gamenotifications"))
        return false;
    const lua::LuaTable settings = getTable("settings");
    if (!settings.isNil("notificationsEnabled") && !settings.getBoolean("notificationsEnabled"))
        return false;
    return localNotifications->addNotificationAfter(id, seconds, text);
}

bool GameLua::removeNotification(std::string id)
{
    return localNotifications->removeNotification(id);
}

void GameLua::removeAllNotifications()
{
    localNotifications->removeAllNotifications();
}

void GameLua::setNotificationsEnabled(bool enabled)
{
    if (!enabled)
        removeAllNotifications();
    setRemoteNotificationsEnabled(enabled);
}

// The push service hears of it on a worker of its own, once the device has an identity
// and a token; offline nothing starts. Before the device has logged in, the frame
// starts it once the device has.
void GameLua::setRemoteNotificationsEnabled(bool enabled)
{
    pf::RemoteNotifications::setEnabled(enabled);
    pushRegistrationEnabled = enabled;
    pushRegistrationOwed = !startPushRegistration(enabled, pushToken) && cloudConfiguration && !pushToken.empty();
}
