/*
 * Stores run records in real folders and checks what is left: which old runs are dropped once
 * their count or total size passes a bound, who may read the files, and which folder the
 * environment selects. Runs are listed oldest first, so front() is the next to go and back() the
 * one just kept. The tests that store runs start from a folder removed beforehand, because records
 * of an earlier execution would change the counts.
 */
#include "record/run_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Returns a path two levels below the folder it removes. Nothing creates those levels here, so
// KeepRun has to make the missing parents as well.
std::string FreshFolder(const char* name) {
    const std::string folder = std::string(RX_RECORD_TEST_DIR) + "/" + name;
    fs::remove_all(folder);
    return folder + "/state/rx8140kt";
}

std::uintmax_t Total(const std::vector<record::KeptRun>& runs) {
    return std::accumulate(runs.begin(), runs.end(), std::uintmax_t{0},
                           [](std::uintmax_t sum, const record::KeptRun& run) { return sum + run.size; });
}

TEST(RunStore, KeepsTheLastRunsWithinBothBoundsNewestLast) {
    const std::string folder = FreshFolder("bounds");
    std::string error;
    // Small runs: the count bounds them.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(record::KeepRun(folder, "# run " + std::to_string(i) + "\n", &error)) << error;
    }
    std::vector<record::KeptRun> runs = record::ListRuns(folder);
    ASSERT_EQ(runs.size(), record::kKeptRuns);
    std::string text;
    ASSERT_TRUE(record::ReadRun(runs.back().path, &text));
    EXPECT_EQ(text, "# run 24\n");
    // Of the runs 0 to 24, the oldest one left is 5: the last twenty stay and the first five are
    // gone.
    ASSERT_TRUE(record::ReadRun(runs.front().path, &text));
    EXPECT_EQ(text, "# run 5\n");

    // Large runs: the bytes bound them, and the newest always stays.
    const std::string large(900 * 1024, 'x');
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(record::KeepRun(folder, large + std::to_string(i), &error)) << error;
    }
    runs = record::ListRuns(folder);
    // Each large run has 921,601 bytes. Two make 1,843,202 and fit; a third would make 2,764,803
    // and does not, so only the runs ending in 2 and 3 remain.
    EXPECT_LE(Total(runs), record::kKeptBytes);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_TRUE(record::ReadRun(runs.back().path, &text));
    EXPECT_EQ(text.back(), '3');
    const std::string huge(3 * 1024 * 1024, 'y');
    ASSERT_TRUE(record::KeepRun(folder, huge, &error)) << error;
    runs = record::ListRuns(folder);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().size, huge.size());
}

TEST(RunStore, WritesPrivateFilesAndLeavesNoTemporaryOnes) {
    const std::string folder = FreshFolder("private");
    std::string error;
    ASSERT_TRUE(record::KeepRun(folder, "# one\n", &error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::vector<record::KeptRun> runs = record::ListRuns(folder);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(::stat(runs.front().path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Counts raw directory entries, independent of what ListRuns takes for a run, so a leftover
    // temporary file would make this 2.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(RunStore, AFolderThatCannotBeMadeIsSaidInOneLine) {
    std::string error;
    EXPECT_FALSE(record::KeepRun("/proc/rx8140kt-none/state", "# one\n", &error));
    // A position of 0 means the message starts with this text; the reason that follows is left
    // open.
    EXPECT_EQ(error.find("cannot make the folder /proc/rx8140kt-none"), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(RunStore, StateFolderFollowsXdgStateHomeThenHome) {
    std::string error;
    ::setenv("XDG_STATE_HOME", "/srv/state", 1);
    EXPECT_EQ(record::StateFolder(&error), "/srv/state/rx8140kt");
    // A relative one is not a state folder, as the base directory rules say.
    ::setenv("XDG_STATE_HOME", "state", 1);
    ::setenv("HOME", "/home/service/", 1);
    EXPECT_EQ(record::StateFolder(&error), "/home/service/.local/state/rx8140kt");
    ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
