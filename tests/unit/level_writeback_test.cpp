#include "door/app/level_writeback.h"

#include <gtest/gtest.h>

namespace {

TEST(LevelWriteBackTest, TheLineSaysWhereTheLevelWent) {
    struct Case {
        int level;
        int minutes;
        std::vector<std::string> targets;
        const char* line;
    };
    const Case cases[] = {
        {20, 0, {"DOOR.SYS"}, "Security level 20 sent to DOOR.SYS."},
        {30,
         15,
         {"DOOR.SYS", "MODUSER.DAT"},
         "Security level 30 (+15 minutes) sent to DOOR.SYS, MODUSER.DAT."},
        {10,
         -5,
         {"MODUSER.DAT", "envy-level"},
         "Security level 10 (-5 minutes) sent to MODUSER.DAT, envy-level."},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelWentText(c.level, c.minutes, c.targets), c.line);
}

}  // namespace
