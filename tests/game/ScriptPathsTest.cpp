// Paths that reach the scripts: an entity path read into a script's property, and the
// keys of the script folder tables, which name files of the bundle.

#include "ComponentScript.h"

#include "game/App.h"
#include "game/Entity.h"
#include "game/LuaComponent.h"
#include "game/PropertyTypes.h"
#include "support/Files.h"
#include "util/PropertyJSON.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using componenttest::ComponentScript;
using game::Entity;
using lang::Ptr;

class ScriptPaths : public ComponentScript
{
protected:
    void SetUp() override
    {
        ComponentScript::SetUp();
        game::initPropertyHandlers();
        global("root", root.ptr(), "game::Entity *");
        // Paths start at the scene root.
        game::detail::setSceneRoot(root.ptr());
    }

    void TearDown() override
    {
        game::detail::setSceneRoot(nullptr);
        ComponentScript::TearDown();
    }

    // A file of the bundle, its folders made on the way.
    void write(const std::string& name, const std::string& text)
    {
        const std::string file = bundle.file(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        testsupport::writeText(file, text);
    }
};

// A path read into an attached component's declared entity property resolves at once:
// the property holds the entity, the script table has it, and the next save writes the
// path again. One whose entity is not there yet waits for the next attach.
TEST_F(ScriptPaths, AnEntityPathReadIntoAnAttachedScriptResolvesAtOnce)
{
    write("data/scripts/aim.lua", "properties = { target = 'game::Entity' }\nfunction attached(self) end\n");
    Ptr<Entity> t(new Entity("T"));
    root->addChild(t.ptr());
    Ptr<Entity> shooter(new Entity("shooter"));
    Ptr<game::LuaComponent> lc(new game::LuaComponent());
    util::JSON data;
    data["handlers"]["LuaComponent_ATTACH"] = "aim.attached";
    lc->deserialize(data);
    shooter->addComponent(lc.ptr());
    root->addChild(shooter.ptr());
    lang::event::process(0);
    ASSERT_TRUE(lc->attached());
    ASSERT_EQ(lc->getProperty<Entity*>("target").get(), nullptr);
    global("shooter", shooter.ptr(), "game::Entity *");
    EXPECT_EQ(eval("shooter.target"), "nil");

    // The form the engine writes.
    util::JSON saved;
    saved.parse(R"({"DynamicProperties": {"target": {"data": "R.T", "type": "game::Entity*"}}})");
    util::fromJSON(*lc, saved);
    EXPECT_EQ(lc->getProperty<Entity*>("target").get(), t.ptr());
    EXPECT_EQ(eval("shooter.target:name()"), "T");
    EXPECT_EQ(lc->serializeBase().get("DynamicProperties").get("target").getString("data"), "R.T");

    // A path of no entity yet: nothing to resolve now, and the path is kept for the save.
    saved.parse(R"({"DynamicProperties": {"target": {"data": "R.Later", "type": "game::Entity*"}}})");
    lc->detachBase();
    util::fromJSON(*lc, saved);
    EXPECT_EQ(lc->getProperty<Entity*>("target").get(), nullptr);
    EXPECT_EQ(lc->serializeBase().get("DynamicProperties").get("target").getString("data"), "R.Later");
    Ptr<Entity> later(new Entity("Later"));
    root->addChild(later.ptr());
    lang::event::process(0);
    lc->attachBase();
    EXPECT_EQ(lc->getProperty<Entity*>("target").get(), later.ptr());
    EXPECT_EQ(eval("shooter.target:name()"), "Later");
    run("shooter = nil");
}

// A key of a folder table names a script file inside the scripts folder, by plain
// names: one that climbs out of it, or that names no script file, is the script's
// error, and nothing is loaded or made for it. So is a path a script wrote into a
// table itself.
TEST_F(ScriptPaths, FolderKeysStayInsideTheScriptsFolder)
{
    write("data/scripts/ok.lua", "value = 'ok'\n");
    write("data/scripts/sub/inner.lua", "value = 'inner'\n");
    write("data/x.lua", "value = 'data'\n");
    write("y.lua", "value = 'bundle'\n");
    write("data/scripts/q/ua", "value = 'ua'\n");
    write("data/scripts/lua", "value = 'lua'\n");
    EXPECT_EQ(eval("scripts.ok.value"), "ok");
    EXPECT_EQ(eval("scripts.sub.inner.value"), "inner");
    EXPECT_EQ(eval("scripts['sub/inner'].value"), "inner");

    const char* keys[] = {
        "scripts['../x']", "scripts['../../y']", "scripts.sub['../../x']", "scripts['sub/../../x']",
        "scripts['./ok']", "scripts['q/.']",     "scripts['q/..']",        "scripts['sub/']",
        "scripts['']",     "scripts['/x']",      "scripts['..\\\\x']",     "scripts['ok\\0']",
    };
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const std::string message = error("local m = " + std::string(key) + " marker = m and m.value");
        EXPECT_NE(message.find("names no script file inside the folder \"scripts\""), std::string::npos) << message;
        EXPECT_EQ(eval("marker"), "nil");
    }

    const char* forged[] = {
        "scripts.sub._path = '..' local m = scripts.sub.x marker = m and m.value",
        "scripts.sub._path = 'scripts/../..' local m = scripts.sub.y marker = m and m.value",
        "scripts.ok.reload({_path = '../x.lua'})",
        "scripts.ok.refreshScript({_path = 'scripts/../../y.lua'})",
        "scripts.ok.refreshScript({_path = 'scripts/q/ua'})",
        "scripts.ok.reload({_path = 'scripts/.lua'})",
    };
    for (const char* script : forged) {
        SCOPED_TRACE(script);
        const std::string message = error(script);
        EXPECT_NE(message.find("names no script file inside the folder \"scripts\""), std::string::npos) << message;
        EXPECT_EQ(eval("marker"), "nil");
    }
    EXPECT_EQ(eval("scripts.ok.value"), "ok");
}

} // namespace
