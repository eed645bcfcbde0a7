/*
 * Checks the service name, title and bus name element that are derived from an executable's file
 * name.
 */
#include "shell/ProgramNames.h"

#include <gtest/gtest.h>

using namespace driftsort;

TEST(ProgramNamesTest, NamesComeFromTheExecutableFileName)
{
    struct Case {
        const char* file;
        const char* service;
        const char* title;
        const char* busElement;
    };
    // The service name ends at the first dot. In the bus element, unsuitable bytes become an
    // underscore and their hex code: "-" is 2d, giving "drift_2dsort", and a leading "2" is 32,
    // giving "_32go".
    const Case cases[] = {
        {"DriftSort", "DriftSort", "Driftsort", "DriftSort"},
        {"DriftSort.exe", "DriftSort", "Driftsort", "DriftSort"},
        {"Other.bin.old", "Other", "Other", "Other"},
        {"ABC", "ABC", "Abc", "ABC"},
        {"drift-sort", "drift-sort", "drift-sort", "drift_2dsort"},
        {"2go", "2go", "2go", "_32go"},
        {"试验", "试验", "试验", "_e8_af_95_e9_aa_8c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ServiceName(c.file), c.service);
        EXPECT_EQ(ApplicationTitle(c.file), c.title);
        EXPECT_EQ(BusNameElement(ServiceName(c.file)), c.busElement);
    }
}
