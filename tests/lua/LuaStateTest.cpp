#include "lua/LuaState.h"

#include <gtest/gtest.h>

TEST(LuaState, Placeholder) {}
