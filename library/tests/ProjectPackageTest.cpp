/*
 * Checks a table of paths against the rule for project packages.
 */
#include "library/ProjectPackage.h"

#include <gtest/gtest.h>

namespace {

TEST(ProjectPackage, OnlyTheExactExtensionOfTheLastComponentMarksAPackage)
{
    // A trailing slash or "/./" still leaves Show.logicx as the last component, while "/.." and
    // "/Alternatives" lead away from it. A bare "logicx" has no dot and so no extension.
    const struct {
        const char* path;
        bool package;
    } cases[] = {
        {"/songs/Show.logicx", true},
        {"/songs/Show.logicx/", true},       // a folder named with a trailing slash
        {"/songs/Show.logicx/./", true},
        {"/songs/.logicx", true},
        {"/songs/Show.LOGICX", false},       // the case counts
        {"/songs/Show.logicx.zip", false},
        {"/songs/Show.logicx/Alternatives", false},
        {"/songs/Show.logicx/..", false},
        {"/songs/logicx", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isProjectPackage(QString::fromUtf8(c.path)), c.package) << c.path;
}

} // namespace
