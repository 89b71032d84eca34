/*
 * Checks what LogCaller appends to the callers' log and when it ends the program instead, with
 * callerLog pointed into the test's temporary directory.
 */
#include "door/app/app_files.h"

#include <gtest/gtest.h>

#include "app_form_support.h"

namespace {

struct LogCallerTest : AppFormTest {
    void SetUp() override {
        AppFormTest::SetUp();
        callerLog = dir / "callers.log";
        WriteFile(callerLog, "before\r\n");
    }
};

TEST_F(LogCallerTest, OneLineAppendedCutTo255AndOnlyForACapitalY) {
    struct {
        std::string setting;
        std::string line;
        std::string logged;
    } cases[] = {
        {"Y", "Jo is here", "Jo is here\r\n"},
        {"Y", std::string(300, 'x'), std::string(255, 'x') + "\r\n"},
        {"y", "Jo is here", ""},
        {"Y ", "Jo is here", ""},
    };
    for (const auto& c : cases) {
        // Put back for each case: LogCaller appends, so an earlier case's line would otherwise
        // turn up in the next comparison.
        WriteFile(callerLog, "before\r\n");
        sysopControl.runsTriBbs = c.setting;
        LogCaller(c.line);
        EXPECT_EQ(ReadFile(callerLog), "before\r\n" + c.logged) << c.setting;
    }
}

TEST_F(LogCallerTest, AMissingLogIsNeverCreatedAndStopsTheDoor) {
    sysopControl.runsTriBbs = "Y";
    // SetUp wrote only callers.log, so this name does not exist when LogCaller runs.
    callerLog = dir / "gone.log";
    EXPECT_EQ(EndCode([] { LogCaller("line"); }), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.log"));
}

}  // namespace
