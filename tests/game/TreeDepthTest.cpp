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
#include "util/JSONParser.h"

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

// Entities of e's subtree, e included.
size_t countOf(const Entity* e)
{
    size_t n = 1;
    for (const Entity* c = e->firstChild(); c; c = c->nextSibling())
        n += countOf(c);
    return n;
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

// A chain built in one go under an entity that is not linked yet: each move is
// counted from where the queue will leave the tree, so the first one past the limit
// is the script's error at its call, and every one that passed is kept.
TEST_F(TreeDepth, AChainBuiltInOneGoIsRefusedAtTheFirstCallPastTheLimit)
{
    Ptr<Entity> top(new Entity("top"));
    global("top", top.ptr(), "game::Entity *");
    testsupport::LogCapture log;
    run("kept, failure = 0, nil local e = top for i = 2, 300 do local c = Game.Entity('p' .. i) "
        "local ok, message = pcall(e.addChild, e, c) if ok then kept = kept + 1 e = c "
        "elseif not failure then failure = message end end");
    EXPECT_EQ(eval("kept"), std::to_string(MAX - 1));
    EXPECT_NE(eval("failure").find("deeper than " + std::to_string(MAX) + " entities"), std::string::npos)
        << eval("failure");
    lang::event::process(0);
    EXPECT_EQ(countOf(top.ptr()), static_cast<size_t>(MAX));
    EXPECT_EQ(heightOf(top.ptr()), MAX);
    EXPECT_EQ(log.count(2, "Refusing"), 0u) << "nothing was left for the queue to refuse";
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

// Moves queued in one frame are counted together: the one that would pass the limit,
// or that would go under its own subtree once the others have run, is the script's
// error at its call, and the queue then makes the others and loses nothing.
TEST_F(TreeDepth, MovesQueuedTogetherAreCountedAtTheCall)
{
    // Three chains of 100 under the root: c1..c100, d1..d100, e1..e100.
    for (const char* name : {"c", "d", "e"}) {
        Ptr<Entity> above = root;
        for (int i = 1; i <= 100; ++i) {
            Ptr<Entity> e(new Entity(name + std::to_string(i)));
            above->addChild(e.ptr());
            above = e;
        }
    }
    lang::event::process(0);
    run("c = root:findEntityByName('c1') d = root:findEntityByName('d1') "
        "dLeaf = root:findEntityByName('d100') eLeaf = root:findEntityByName('e100') "
        "x = Game.Entity('x') y = Game.Entity('y') xc = Game.Entity('xc') root:addChild(x) root:addChild(y) "
        "x:addChild(xc)");
    lang::event::process(0);
    const size_t all = countOf(root.ptr());
    ASSERT_EQ(all, 304u);
    ASSERT_LT(201, MAX);
    ASSERT_GT(301, MAX);

    const struct
    {
        const char* script;
        const char* refused;
        const char* moved;
        const char* under;
    } cases[] = {
        // Each fits alone (201 deep); together they would be 301.
        {"c:setParent(dLeaf) d:setParent(eLeaf)", "Moving entity \"d1\" would make its tree deeper than", "c1", "d100"},
        // y would go under xc, which is under y once the first move has run.
        {"x:setParent(y) y:setParent(xc)", "Moving entity \"y\" under its own subtree", "x", "y"},
    };
    for (const auto& m : cases) {
        SCOPED_TRACE(m.script);
        testsupport::LogCapture log;
        const std::string message = error(m.script);
        EXPECT_NE(message.find(m.refused), std::string::npos) << message;
        lang::event::process(0);
        EXPECT_EQ(countOf(root.ptr()), all) << "entities lost";
        EXPECT_LE(heightOf(root.ptr()), MAX);
        Entity* moved = root->findEntityByName(m.moved);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->parent()->name(), m.under);
        EXPECT_EQ(log.count(2, "Refusing"), 0u);
    }
    run("c = nil d = nil dLeaf = nil eLeaf = nil x = nil y = nil xc = nil");
}

// A document read into an entity whose move is still queued is counted from where
// that entity will stand: past the limit it is refused whole, with the script's error.
TEST_F(TreeDepth, ADocumentIsCountedFromWhereItsEntityWillStand)
{
    chain(root.ptr(), 20);
    Ptr<Entity> source(new Entity("source"));
    chain(source.ptr(), MAX - 11);
    ASSERT_EQ(heightOf(source.ptr()), MAX - 10);
    global("source", source.ptr(), "game::Entity *");
    run("deep = root:findEntityByName('e21') x = Game.Entity('x')");
    const size_t before = countOf(root.ptr());
    const std::string message = error("deep:addChild(x) x:deserialize(source:serialize())");
    EXPECT_NE(message.find("the document would make the tree deeper than " + std::to_string(MAX) + " entities"),
              std::string::npos)
        << message;
    lang::event::process(0);
    EXPECT_EQ(countOf(root.ptr()), before + 1) << "x joined, and nothing of the document";
    Entity* x = root->findEntityByName("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(depthOf(x), 22);
    EXPECT_EQ(x->firstChild(), nullptr);

    // Where it fits once the move has run, the whole document is read.
    EXPECT_EQ(error("y = Game.Entity('y') root:findEntityByName('e2'):addChild(y) y:deserialize(source:serialize())"),
              "");
    lang::event::process(0);
    EXPECT_EQ(countOf(root.ptr()), before + 1 + countOf(source.ptr()));
    EXPECT_EQ(heightOf(root.ptr()), 2 + MAX - 10);
    run("deep = nil x = nil y = nil source = nil");
}

// A move checked at its call that the queue can no longer make, because a direct
// call of the handlers deepened the tree meanwhile, is refused whole when the queue
// reaches it: its detach does not run, and the subtree stays where it was.
TEST_F(TreeDepth, AMoveTheQueueCannotMakeLeavesTheSubtreeWhereItWas)
{
    Ptr<Entity> top(new Entity("top"));
    chain(top.ptr(), 9);
    Ptr<Entity> mover(new Entity("mover"));
    mover->addChild(new Entity("kept"));
    root->addChild(mover.ptr());
    chain(root.ptr(), MAX - 12);
    lang::event::process(0);
    Entity* leaf = top->findEntityByName("e10");
    ASSERT_NE(leaf, nullptr);
    mover->setParent(leaf);
    // top, 10 deep, goes under the chain's end at MAX - 11: the move no longer fits.
    Entity* end = root->findEntityByName("e" + std::to_string(MAX - 11));
    ASSERT_NE(end, nullptr);
    top->eventAttach(Ptr<Entity>(end), nullptr);
    const size_t before = countOf(root.ptr());
    testsupport::LogCapture log;
    const game::EntityRef weak(mover.ptr());
    mover = nullptr;
    lang::event::process(0);
    Entity* held = weak.get();
    ASSERT_NE(held, nullptr) << "the subtree was dropped";
    EXPECT_EQ(log.count(2, "Refusing to attach entity \"mover\": the tree would be deeper than its limit"), 1u);
    EXPECT_EQ(countOf(root.ptr()), before);
    EXPECT_EQ(held->parent(), root.ptr());
    ASSERT_NE(held->firstChild(), nullptr);
    EXPECT_EQ(held->firstChild()->name(), "kept");
    EXPECT_LE(heightOf(root.ptr()), MAX);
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
    for (int i = 0; i < util::JSON_MAX_DEPTH - 3; ++i)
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
