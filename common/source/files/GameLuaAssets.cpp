// The script's one asset-group handler.
#include "core/GameLua.h"

#include "files/DynamicHandler.h"

#include "lang/Exception.h"

void GameLua::registerAssetFunctions()
{
    registerMethod("createDynamicHandler", this, &GameLua::createDynamicHandler);
}

void GameLua::createDynamicHandler(std::string name)
{
    // A second call throws before anything is allocated or any script name is set, so the first
    // handler stays in place.
    if (dynamicHandler)
        throw lang::Exception(lang::Format("Dynamic asset handler already initialized"));
    dynamicHandler = new DynamicHandler(*this, *resources, getString("imagePath"));
    setTable(name, *dynamicHandler);
}
