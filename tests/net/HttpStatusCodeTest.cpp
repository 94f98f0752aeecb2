/*
 * Checks that net::toString gives the number and reason phrase for the listed known codes, and one
 * shared text for numbers it does not recognise, zero and negatives included.
 */
#include "net/HttpStatusCode.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpStatusCodeTest, TextsOfKnownAndUnknownCodes)
{
    struct Case
    {
        // A plain int, so that numbers toString does not recognise, such as 306 or 418, can be
        // cast too.
        int code;
        const char* text;
    } cases[] = {
        {100, "100 Continue"},
        {200, "200 OK"},
        {203, "203 Non-Authoritative Information"},
        {307, "307 Temporary Redirect"},
        {401, "401 Unauthorized"},
        {404, "404 Not Found"},
        {414, "414 Request-URI Too Long"},
        {505, "505 HTTP Version Not Supported"},
        {0, "Unidentified HttpStatusCode"},
        {-1, "Unidentified HttpStatusCode"},
        {306, "Unidentified HttpStatusCode"},
        {308, "Unidentified HttpStatusCode"},
        {418, "Unidentified HttpStatusCode"},
        {600, "Unidentified HttpStatusCode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, net::toString(static_cast<net::HttpStatusCode>(c.code))) << c.code;
}

} // namespace
