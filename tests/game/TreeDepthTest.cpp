// How deep a tree may grow: one limit that every move, every read and every save keeps,
// set where the scene reader stops, so that whatever tree the engine has it also
// releases, writes and reads back.

#include "ComponentScript.h"

#include "game/App.h"
#include "game/Entity.h"
#include "game/LuaComponent.h"
#include "game/TagComponent.h"
#include "lang/Exception.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using componenttest::ComponentScript;
using game::Entity;
using lang::Ptr;

const int MAX = game::Entity::MAX_DEPTH;

// Entities from the root of e's tree down to e, e included.
int depthOf(const Entity* e)
{
    int n = 0;
    for (; e; e = e->parent())
        ++n;
    return n;
}

// Levels of e's subtree, e included.
int heightOf(const Entity* e)
{
    int deepest = 0;
    for (const Entity* c = e->firstChild(); c; c = c->nextSibling())
        deepest = std::max(deepest, heightOf(c));
    return deepest + 1;
}

std::string text(const Entity* e)
{
    return e->serialize(0).toString(false);
}

class TreeDepth : public ComponentScript
{
protected:
    void SetUp() override
    {
        ComponentScript::SetUp();
        global("root", root.ptr(), "game::Entity *");
    }

    // A chain below parent, one entity a level, each added when the one above is
    // linked; "e<depth>" by the depth each would reach. Stops at the first refusal.
    void chain(Entity* parent, int levels, bool withData = false)
    {
        Ptr<Entity> above(parent);
        for (int i = 0; i < levels; ++i) {
            Ptr<Entity> e(new Entity("e" + std::to_string(depthOf(above.ptr()) + 1)));
            if (withData) {
                e->addComponent(new game::TagComponent("level"));
                Ptr<game::LuaComponent> lua(new game::LuaComponent());
                util::JSON data;
                data.parse(R"({"luaParams": {"speed": 1.5}, "kept": {"list": [[1, 2], {"x": [3]}]}})");
                lua->deserialize(data);
                e->addComponent(lua.ptr());
            }
            try {
                above->addChild(e.ptr());
            } catch (const lang::Exception&) {
                return;
            }
            lang::event::process(0);
            above = e;
        }
    }
};

// At the limit, a move that would pass it is the script's error, raised before
// anything is queued: the tree stays as it was. A move that keeps within it goes on.
TEST_F(TreeDepth, AMoveThatWouldPassTheLimitIsRefusedAtTheCall)
{
    chain(root.ptr(), MAX - 1);
    Entity* deepest = root->findEntityByName("e" + std::to_string(MAX));
    ASSERT_NE(deepest, nullptr);
    ASSERT_EQ(depthOf(deepest), MAX);
    run("deepest = root:findEntityByName('e" + std::to_string(MAX) + "') above = deepest:parent() "
        "side = Game.Entity('side') root:addChild(side) pair = Game.Entity('pair') pair:addChild(Game.Entity('q')) "
        "second = root:findEntityByName('e2')");
    lang::event::process(0);
    const std::string before = text(root.ptr());

    const std::string refused = "would make its tree deeper than " + std::to_string(MAX) + " entities";
    const struct
    {
        const char* script;
        const char* mover;
    } moves[] = {
        {"deepest:addChild(Game.Entity('x'))", "x"},
        {"deepest:addChild(Game.Entity('x'), nil)", "x"},
        {"Game.Entity('x'):setParent(deepest)", "x"},
        {"pair:setParent(above)", "pair"},
        {"above:addChild(pair)", "pair"},
        {"second:setParent(side)", "e2"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.script);
        const std::string message = error(m.script);
        EXPECT_NE(message.find("Moving entity \"" + std::string(m.mover) + "\" " + refused), std::string::npos)
            << message;
        lang::event::process(0);
        EXPECT_TRUE(text(root.ptr()) == before) << "the tree changed";
    }

    EXPECT_EQ(error("above:addChild(Game.Entity('fits')) second:setParent(second:parent())"), "");
    lang::event::process(0);
    Entity* fits = root->findEntityByName("fits");
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(depthOf(fits), MAX);
    EXPECT_EQ(heightOf(root.ptr()), MAX);
    run("deepest = nil above = nil side = nil pair = nil second = nil");
}

// Moves queued together, none of which passes the limit alone, are refused where the
// queue would pass it; a chain of thousands built in one go ends at the limit, and
// what was left over goes, as the whole tree then goes, without the stack.
TEST_F(TreeDepth, AChainBuiltInOneGoEndsAtTheLimit)
{
    Ptr<Entity> top(new Entity("top"));
    global("top", top.ptr(), "game::Entity *");
    testsupport::LogCapture log;
    run("local e = top for i = 2, 3000 do local c = Game.Entity('c' .. i) e:addChild(c) e = c end");
    lang::event::process(0);
    EXPECT_EQ(heightOf(top.ptr()), MAX);
    EXPECT_GT(log.count(2, "Refusing to attach"), 0u);
    const std::string written = text(top.ptr());
    util::JSON back;
    back.parse(written);
    Ptr<Entity> copy(new Entity("top"));
    copy->deserialize(back);
    lang::event::process(0);
    EXPECT_TRUE(text(copy.ptr()) == written) << "read back otherwise";
    run("top = nil collectgarbage()");
    top = nullptr;
    copy = nullptr;
}

// The deepest tree that the moves let through, with data in every component, is
// written by serialize and by save and read back whole by load.
TEST_F(TreeDepth, TheDeepestTreeSavesAndLoadsBack)
{
    Ptr<Entity> top(new Entity("top"));
    chain(top.ptr(), 300, true);
    EXPECT_EQ(heightOf(top.ptr()), MAX);
    const std::string written = text(top.ptr());

    game::save(bundle.file("deep.json"), top.ptr());
    EXPECT_TRUE(testsupport::readText(bundle.file("deep.json")) == written) << "saved otherwise";
    Ptr<Entity> loaded = game::load("deep.json");
    lang::event::process(0);
    loaded->setName("top");
    EXPECT_TRUE(text(loaded.ptr()) == written) << "loaded otherwise";
}

// A document of more levels than the tree can take, from a file or from another tree,
// is refused before anything of it is read, with the script's error where a script
// asked.
TEST_F(TreeDepth, ADocumentDeeperThanTheLimitIsRefusedWhole)
{
    std::string nested = "{\"name\": \"leaf\"}";
    for (int i = 0; i < MAX + 2; ++i)
        nested = "{\"name\": \"n\", \"comps\": [{\"type\": \"game::TagComponent\", \"data\": {\"tag\": \"t\"}}],"
                 " \"children\": [" + nested + "]}";
    util::JSON document;
    document.parse(nested);
    Ptr<Entity> target(new Entity("target"));
    EXPECT_THROW(target->deserialize(document), lang::Exception);
    lang::event::process(0);
    EXPECT_TRUE(text(target.ptr()) == R"({"comps":null,"name":"target","tm":[0,0]})") << "read in part";

    // other's top stands for the entity it is read into; its 20 levels go below.
    chain(root.ptr(), MAX - 20);
    Ptr<Entity> other(new Entity("other"));
    chain(other.ptr(), 20);
    global("other", other.ptr(), "game::Entity *");
    run("deep = root:findEntityByName('e" + std::to_string(MAX - 19) + "')");
    const std::string before = text(root.ptr());
    const std::string message = error("deep:deserialize(other:serialize())");
    EXPECT_NE(message.find("deeper than " + std::to_string(MAX) + " entities"), std::string::npos) << message;
    lang::event::process(0);
    EXPECT_TRUE(text(root.ptr()) == before) << "the tree changed";
    EXPECT_EQ(error("deep:parent():deserialize(other:serialize())"), "");
    lang::event::process(0);
    EXPECT_EQ(heightOf(root.ptr()), MAX);
    run("deep = nil other = nil");
}

// A save whose text would not read back (component data deep enough to pass the
// reader's limit) is refused, and the file keeps what it held.
TEST_F(TreeDepth, ASaveThatWouldNotReadBackKeepsTheOldFile)
{
    // Within the reader's levels alone, and past them below the entity's envelope.
    std::string deep = "1";
    for (int i = 0; i < 509; ++i)
        deep = "[" + deep + "]";
    util::JSON data;
    data.parse("{\"kept\": " + deep + "}");
    Ptr<Entity> top(new Entity("top"));
    Ptr<game::LuaComponent> lua(new game::LuaComponent());
    lua->deserialize(data);
    top->addComponent(lua.ptr());
    lang::event::process(0);

    testsupport::writeText(bundle.file("scene.json"), "{\"name\": \"old\"}");
    EXPECT_THROW(game::save(bundle.file("scene.json"), top.ptr()), lang::Exception);
    EXPECT_EQ(testsupport::readText(bundle.file("scene.json")), "{\"name\": \"old\"}");
}

} // namespace
