/*
 * Checks a runner that catches what a step throws, still runs the later steps, and throws the
 * earliest failure from finish().
 */
#include "lang/AllSteps.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// Every step runs after one that threw; the first failure is the one thrown, once.
TEST(AllSteps, EveryStepRunsAndTheFirstFailureIsThrown)
{
    std::string ran;
    lang::AllSteps steps;
    steps.run([&] { ran += "a"; });
    steps.run([&] {
        ran += "b";
        throw std::runtime_error("first");
    });
    steps.run([&] { ran += "c"; });
    // An int is no std::exception, so run() has to catch every type; coming second, it must not
    // replace the runtime_error.
    steps.run([&] {
        ran += "d";
        throw 7;
    });
    steps.run([&] { ran += "e"; });
    EXPECT_EQ(ran, "abcde");
    try {
        steps.finish();
        ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
}

TEST(AllSteps, StepsThatAllPassThrowNothing)
{
    int ran = 0;
    lang::AllSteps steps;
    for (int i = 0; i < 3; ++i)
        steps.run([&] { ++ran; });
    EXPECT_NO_THROW(steps.finish());
    EXPECT_EQ(ran, 3);
}
