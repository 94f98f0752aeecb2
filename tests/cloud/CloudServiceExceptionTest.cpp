/*
 * Checks that cloud exceptions keep their message and numeric code when copied, and that the
 * derived ones can be caught through their base classes.
 */
#include "cloud/CloudServiceException.h"
#include "cloud/CloudServiceLoginInProgressException.h"
#include "cloud/CloudServiceZelvorLoginRequiredException.h"

#include <gtest/gtest.h>

namespace {

TEST(CloudServiceException, KeepsMessageAndCodeThroughCopies)
{
    const cirrel::CloudServiceException e("404 Not Found", 404);
    const cirrel::CloudServiceException copy = e;
    for (const auto* x : {&e, &copy}) {
        EXPECT_STREQ("404 Not Found", x->what());
        EXPECT_EQ(404, x->code);
    }
}

TEST(CloudServiceException, SubclassesAreCaughtAsTheBaseAndAsStandardExceptions)
{
    try {
        throw cirrel::CloudServiceZelvorLoginRequiredException("Zelvor login required, refresh token not available", -1);
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_EQ(-1, e.code);
        EXPECT_STREQ("Zelvor login required, refresh token not available", e.what());
    }
    try {
        throw cirrel::CloudServiceLoginInProgressException("busy", 7);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("busy", e.what());
        // std::runtime_error has no code member, so the reference is cast back to the cloud base;
        // if the thrown object were not one, the cast would throw std::bad_cast and fail the test.
        EXPECT_EQ(7, dynamic_cast<const cirrel::CloudServiceException&>(e).code);
    }
}

} // namespace
