// Numbers that JSON has no plain spelling for, in every place a scene keeps floats:
// whatever a save writes, the load reads back, infinities with their sign and NaN as
// NaN, and no property is dropped for holding one.

#include "ComponentScript.h"

#include "game/App.h"
#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/InputComponent.h"
#include "game/LabelComponent.h"
#include "game/LuaComponent.h"
#include "game/PropertyTypes.h"
#include "lua/LuaTable.h"
#include "math/Transform.h"
#include "support/Files.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using componenttest::ComponentScript;
using game::Entity;
using lang::Ptr;

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

// Same value, NaN matching NaN and the sign of an infinity counting.
bool same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

class SceneNumbers : public ComponentScript
{
protected:
    void SetUp() override
    {
        ComponentScript::SetUp();
        game::initPropertyHandlers();
        const std::string file = bundle.file("data/scripts/mover.lua");
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The script writes its own parameters; its declared float is set from outside.
        testsupport::writeText(file, "properties = { speed = 1.5 }\n"
                                     "function attached(self)\n"
                                     "  if self.fresh then self.up = 1/0 self.down = -1/0 self.odd = 0/0 end\n"
                                     "end\n");
    }

    // A scene with a non-finite number in each kind of float it keeps.
    Ptr<Entity> scene()
    {
        Ptr<Entity> top(new Entity("top"));
        top->setTransform(math::Transform(inf, nan));
        Ptr<game::LabelComponent> label(new game::LabelComponent());
        label->size().set(math::float2(-inf, nan));
        top->addComponent(label.ptr());
        Ptr<game::CameraComponent> camera(new game::CameraComponent());
        math::float4x4 m(1.f);
        m(0, 1) = inf;
        m(2, 3) = -inf;
        m(3, 0) = nan;
        camera->projtm().set(m);
        camera->layers().set({lang::Identifier("front")});
        top->addComponent(camera.ptr());
        top->addComponent(new game::OBB2D(-inf, inf, nan, 4.f));

        Ptr<Entity> scripted(new Entity("scripted"));
        Ptr<game::LuaComponent> lua(new game::LuaComponent());
        util::JSON data;
        data.parse(R"({"luaParams": {"up": 1, "down": 2, "odd": 3, "big": 1e300, "fresh": true},
                       "handlers": {"LuaComponent_ATTACH": "mover.attached"}})");
        lua->deserialize(data);
        scripted->addComponent(lua.ptr());
        top->addChild(scripted.ptr());
        root->addChild(top.ptr());
        lang::event::process(0);
        lua->getProperty<float>("speed").set(-inf);
        // Read again at the next attach, which must not make them anew.
        lua->table()->setBoolean("fresh", false);
        return top;
    }
};

TEST_F(SceneNumbers, NonFiniteFloatsSaveAndLoadBack)
{
    const Ptr<Entity> top = scene();
    game::save(bundle.file("scene.json"), top.ptr());

    testsupport::LogCapture log;
    Ptr<Entity> loaded = game::load("scene.json");
    loaded->setName("top");
    root->addChild(loaded.ptr());
    lang::event::process(0);
    EXPECT_EQ(log.count("not read"), 0u) << log.dump();
    EXPECT_EQ(loaded->serialize(0).toString(false), top->serialize(0).toString(false));

    const math::float2 t = loaded->getTransform().getTranslation2D();
    EXPECT_TRUE(same(t.x, inf) && same(t.y, nan));
    auto* label = loaded->getComponent<game::LabelComponent>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(same(label->size().get().x, -inf) && same(label->size().get().y, nan));
    auto* camera = loaded->getComponent<game::CameraComponent>();
    ASSERT_NE(camera, nullptr);
    const math::float4x4& m = camera->projtm().get();
    EXPECT_TRUE(same(m(0, 1), inf) && same(m(2, 3), -inf) && same(m(3, 0), nan) && same(m(1, 1), 1.f));
    auto* box = loaded->getComponent<game::OBB2D>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(same(box->getLeft(), -inf) && same(box->getRight(), inf) && same(box->getTop(), nan) &&
                same(box->getBottom(), 4.f));

    Entity* scripted = loaded->findEntityByName("scripted");
    ASSERT_NE(scripted, nullptr);
    auto* lua = scripted->getComponent<game::LuaComponent>();
    ASSERT_NE(lua, nullptr);
    EXPECT_TRUE(same(lua->getProperty<float>("speed").get(), -inf));
    global("scripted", scripted, "game::Entity *");
    const struct
    {
        const char* expression;
        const char* expected;
    } table[] = {
        {"scripted.speed == -1/0", "true"}, {"scripted.up == 1/0", "true"},
        {"scripted.down == -1/0", "true"},  {"scripted.odd ~= scripted.odd", "true"},
        {"scripted.big == 1/0", "true"},    {"scripted.fresh", "false"},
    };
    for (const auto& row : table)
        EXPECT_EQ(eval(row.expression), row.expected) << row.expression;
    run("scripted = nil");
}

// Finite numbers beyond the float range read into a float keep their sign at its end,
// and read back as they were written.
TEST_F(SceneNumbers, FloatsBeyondTheRangeKeepTheirSign)
{
    util::JSON data;
    data.parse(R"({"size": [1e300, -1e300]})");
    Ptr<game::LabelComponent> label(new game::LabelComponent());
    label->deserializeBase(data);
    const math::float2 size = label->size().get();
    EXPECT_GT(size.x, 0.f);
    EXPECT_LT(size.y, 0.f);
    const util::JSON written = label->serializeBase();
    util::JSON back;
    back.parse(written.toString(false));
    Ptr<game::LabelComponent> copy(new game::LabelComponent());
    copy->deserializeBase(back);
    EXPECT_TRUE(same(copy->size().get().x, size.x) && same(copy->size().get().y, size.y));
}

} // namespace
