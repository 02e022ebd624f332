/*
 * Feeds lines one at a time to a LineFolder and compares what it gives back, in order, with the
 * expected text. The table's cases go through Fold, which joins the results of Add and Finish, so
 * they do not tell which call gave a line. The last test calls the folder directly and checks that
 * too, along with Pending.
 */
#include "LineFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FoldCase {
    // Ends the test's name as well, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> shown;
};

std::ostream& operator<<(std::ostream& out, const FoldCase& testCase) {
    return out << testCase.name;
}

std::vector<std::string> Fold(const std::vector<std::string>& input) {
    // The expected texts in the table depend on this 3.
    LineFolder folder(3);
    std::vector<std::string> shown;
    for (const std::string& line : input) {
        // One Add can give no line or several: for a, a, a, b the last call gives both the count
        // and b.
        const std::vector<std::string> now = folder.Add(line);
        shown.insert(shown.end(), now.begin(), now.end());
    }
    // Must follow the last Add: a count still open at the end comes out only here.
    const std::vector<std::string> rest = folder.Finish();
    shown.insert(shown.end(), rest.begin(), rest.end());
    return shown;
}

class LineFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(LineFolding, ShowsEachRepetitionOnceWithItsCount) {
    EXPECT_EQ(Fold(GetParam().input), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFolding,
    ::testing::Values(
        FoldCase{"LinesThatDoNotRepeatPassAsTheyAre", {"a", "b", "c", "a"}, {"a", "b", "c", "a"}},
        FoldCase{"ARepeatedLineIsShownOnceThenCounted", {"a", "a", "a", "b"}, {"a", "  \u00d73", "b"}},
        FoldCase{"ARepetitionStillGoingAtTheEndIsCounted", {"v", "e", "e"}, {"v", "e", "  \u00d72"}},
        // A program that reports two failed calls in every frame.
        FoldCase{"ARepeatedBlockIsShownOnceThenCounted",
                 {"s", "u", "s", "u", "s", "u", "end"},
                 {"s", "u", "  \u00d73 (the 2 lines above)", "end"}},
        FoldCase{"TheStartOfABlockThatDoesNotComeWholeIsShown",
                 {"s", "u", "s", "u", "s", "x"},
                 {"s", "u", "  \u00d72 (the 2 lines above)", "s", "x"}},
        FoldCase{"AnEarlierLineComingOnceMoreIsNoRepetition", {"a", "b", "a", "c"}, {"a", "b", "a", "c"}},
        FoldCase{"TheStartOfABlockHeldAtTheEndIsShown",
                 {"s", "u", "s", "u", "s"},
                 {"s", "u", "  \u00d72 (the 2 lines above)", "s"}},
        // The folder looks back 3 lines here: a block of 4 passes as it is.
        FoldCase{"ABlockLongerThanTheLookBackPasses",
                 {"a", "b", "c", "d", "a", "b", "c", "d"},
                 {"a", "b", "c", "d", "a", "b", "c", "d"}},
        FoldCase{"EmptyLinesFoldLikeOthers", {"", "", "", "x"}, {"", "  \u00d73", "x"}},
        FoldCase{"NoInputShowsNothing", {}, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LineFolding, PendingTellsTheCountOfARepetitionGoingOn) {
    LineFolder folder;
    EXPECT_EQ(folder.Add("r"), std::vector<std::string>{"r"});
    EXPECT_EQ(folder.Pending(), "");
    EXPECT_TRUE(folder.Add("r").empty());
    EXPECT_TRUE(folder.Add("r").empty());
    // The count takes in the line already shown: three Adds, so 3. Asking does not use it up, as
    // Finish still returns it.
    EXPECT_EQ(folder.Pending(), "  \u00d73");
    EXPECT_EQ(folder.Finish(), std::vector<std::string>{"  \u00d73"});
    EXPECT_EQ(folder.Pending(), "");
}

} // namespace
