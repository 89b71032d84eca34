#include "door/app/forms_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include "app_form_support.h"
#include "door/app/new_user_form.h"
#include "door/app/visiting_sysop_form.h"

namespace {

using FormsLogTest = AppFormTest;

const std::string kRule22 = "----------------------";

TEST_F(FormsLogTest, FirstStartWritesTheThreeHeaderLines) {
    CreateFormsLog();
    std::string expected = "New User Tavrins Data.........\r\n\r\n" + std::string(75, '-') + "\r\n";
    EXPECT_EQ(ReadFile("forms.dat"), expected);
    EXPECT_EQ(std::string("New User Tavrins Data.........").size(), 30u);
}

TEST_F(FormsLogTest, AnExistingFileIsLeftAsItIs) {
    // The empty string matters here: existence decides, not size, so a zero-length log gets no
    // header either.
    for (const std::string& content : {std::string(), std::string("old record\r\n")}) {
        Put("forms.dat", content);
        CreateFormsLog();
        EXPECT_EQ(ReadFile("forms.dat"), content);
    }
}

TEST_F(FormsLogTest, ReadOnlyFormsLogStopsTheDoorWhenCreated) {
    Put("forms.dat", "x\r\n");
    chmod("forms.dat", 0444);
    // The header is already out of the question because the file exists, yet a log that cannot be
    // opened for writing still ends the door, with its text unchanged.
    EXPECT_EQ(EndCode([] { CreateFormsLog(); }), 5);
    EXPECT_EQ(ReadFile("forms.dat"), "x\r\n");
}

TEST_F(FormsLogTest, FormsLogOnAFullDiskStopsTheDoor) {
    {
        FileSizeLimit full(0);
        EXPECT_EQ(EndCode([] { CreateFormsLog(); }), 101);
    }
    EXPECT_FALSE(std::filesystem::exists("forms.dat"));
    // A device in its place is no file: refused as access denied, never written.
    symlink("/dev/full", "forms.dat");
    EXPECT_EQ(EndCode([] { CreateFormsLog(); }), 5);
}

TEST_F(FormsLogTest, NodesStartingTogetherWriteTheHeaderOnce) {
    // Several doors on one board start at the same moment on a missing forms.dat; each round
    // releases them together so that their existence checks overlap.
    constexpr int kNodes = 12;
    for (int round = 0; round < 40; ++round) {
        // The race exists only while the file is missing, so each round has to begin without it.
        std::filesystem::remove("forms.dat");
        std::latch start(kNodes);
        std::vector<std::thread> nodes;
        std::atomic<int> stopped{0};
        for (int n = 0; n < kNodes; ++n) {
            nodes.emplace_back([&] {
                start.arrive_and_wait();
                // An exception that leaves a thread function terminates the process, so a stop is
                // counted here and asserted on the main thread.
                try {
                    CreateFormsLog();
                } catch (const DoorExitRequest&) {
                    ++stopped;
                }
            });
        }
        // Joining comes before the assertions because a failed ASSERT returns at once, and
        // destroying a joinable std::thread would terminate the test program.
        for (std::thread& t : nodes) t.join();
        ASSERT_EQ(stopped, 0) << "round " << round;
        ASSERT_EQ(ReadFile("forms.dat"), FormsLogHeader()) << "round " << round;
    }
}

TEST_F(FormsLogTest, DateLineNamesTheDayAndDropsLeadingZeros) {
    struct Case {
        // The fourth number of a ClockTime is the weekday counted from Sunday as 0, so {1997, 1,
        // 7, 2} is a Tuesday.
        ClockTime date;
        std::string line;
    } cases[] = {
        {{1997, 1, 7, 2}, "Tuesday, 1/7/1997"},      {{1995, 1, 1, 0}, "Sunday, 1/1/1995"},
        {{2026, 12, 31, 4}, "Thursday, 12/31/2026"}, {{2000, 10, 14, 6}, "Saturday, 10/14/2000"},
        {{2024, 2, 29, 4}, "Thursday, 2/29/2024"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormDateLine(c.date), c.line);
}

TEST_F(FormsLogTest, StampBlockUsesTheCallerAndTodaysDate) {
    // Text already in the record shows that the stamp is appended and replaces nothing.
    std::string record = "before\r\n";
    WriteFormStamp(record);
    EXPECT_EQ(record, "before\r\n" + kRule22 +
                          "\r\nLogged on Name: Ann Caller\r\nTuesday, 1/7/1997\r\n" + kRule22 +
                          "\r\n");
    EXPECT_EQ(FormStampText("X", ClockTime{1995, 1, 1, 0}),
              kRule22 + "\r\nLogged on Name: X\r\nSunday, 1/1/1995\r\n" + kRule22 + "\r\n");
}

TEST_F(FormsLogTest, NewUserLinesKeepEmptyAnswersAndShareStateWithZip) {
    NewUserAnswers a;
    // Thirteen answers give twelve lines, since state and zip share one. With both empty, three
    // spaces still follow "State: " before "Zip: ", and no label is left out.
    EXPECT_EQ(NewUserRecordLines(a),
              CrLfLines({"Name: ", "Alias: ", "Address: ", "City : ", "State:    Zip: ",
                         "Voice Phone: ", "Data Phone : ", "DOB: ", "Status: ", "Sex: ",
                         "Heard of BBS from: ", "Called BBS for   : "}));
    a = NewUserAnswers{"Ann",      "Annie",  "1 Elm",  "Hill", "CA",       "90210", "555-1212",
                       "555-1313", "1/2/70", "Single", "F",    "a friend", "files"};
    std::string lines = NewUserRecordLines(a);
    // The leading CR LF in the search string pins the match to the start of a line.
    EXPECT_NE(lines.find("\r\nState: CA   Zip: 90210\r\n"), std::string::npos);
    EXPECT_NE(lines.find("\r\nCalled BBS for   : files\r\n"), std::string::npos);
}

TEST_F(FormsLogTest, VisitingSysopLinesStartWithTheirTitle) {
    // The last answer is empty, and its label "Comment 2: " is still written.
    VisitingSysopAnswers a{"Night Owl", "555-0000", "Bob", "Owl", "WWIV", "14400", "USR", "hi", ""};
    EXPECT_EQ(
        VisitingSysopRecordLines(a),
        CrLfLines({"----------VISITING SYSOP-----------", "BBS Name: Night Owl",
                   "BBS Phone: 555-0000", "Sysop's Name: Bob", "Alias: Owl", "BBS Software: WWIV",
                   "Max. Baud Rate: 14400", "Modem Brand: USR", "Comment 1: hi", "Comment 2: "}));
}

TEST_F(FormsLogTest, DisclaimerRefusalIsOneLineAppended) {
    // Appending does not create the log, so an empty one is put there first.
    Put("forms.dat", "");
    WriteDisclaimerRefusal();
    EXPECT_EQ(ReadFile("forms.dat"),
              "Ann Caller Does not agree to the Disclaimer! Not Validated.\r\n");
}

TEST_F(FormsLogTest, RecordsNeedTheLogToExist) {
    EXPECT_EQ(EndCode([] { FormsLogAppend("r\r\n"); }), 2);
    EXPECT_EQ(EndCode([] { FormsLogCheckOpen(); }), 2);
    // The failed append must not leave a new file behind, or a later CreateFormsLog would find it
    // and write no header.
    EXPECT_FALSE(std::filesystem::exists("forms.dat"));
}

TEST_F(FormsLogTest, EndLineIsSixtyFiveCharacters) {
    std::string stars(26, '*');
    // 26 stars, the 13 characters of " END OF USER " and 26 more stars make 65.
    EXPECT_EQ(std::string(formsEndLine), stars + " END OF USER " + stars);
}

}  // namespace
