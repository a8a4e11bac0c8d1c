// The output file of icvconv with either way of holding the output until
// commit: an unnamed file, and the named file removed at once that file
// systems without O_TMPFILE get.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output_target.h"

namespace {

using icvconv::output_target;

// Sorted because readdir gives names in no set order, and the tests compare whole lists with ==. A
// directory that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, just as an empty file does.
std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller goes on; an existing file is truncated first.
void put(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

class OutputTargetTest : public testing::TestWithParam<output_target::staging> {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/output-target-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the files go first; unlink does not remove a
        // subdirectory.
        for (const std::string &name : names_in(dir_)) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    // Writes text through a target for path and commits it or not; checks
    // that no other name shows in the directory before the end.
    void write_through(const std::string &path, const std::string &text, bool commit) {
        // Taken before the target opens, so a file already at path stays in the list, while for a
        // new path its own name must not show yet either.
        const std::vector<std::string> before = names_in(dir_);
        output_target out(GetParam());
        std::string message;
        ASSERT_TRUE(out.open_file(path, message)) << message;
        ASSERT_TRUE(out.write(text.data(), text.size(), message)) << message;
        // EXPECT, not ASSERT, so that a failure here still goes on to the commit or discard.
        EXPECT_EQ(names_in(dir_), before) << "a name showed while the output was written";
        if (commit) {
            ASSERT_TRUE(out.commit(message)) << message;
        } else {
            out.discard();
        }
    }

    std::string dir_;
};

TEST_P(OutputTargetTest, NewFileAppearsWholeWithTheModeOfANewFile) {
    // A fixed umask makes the expected mode independent of the caller's: 0666 without 022 is 0644.
    // It applies to the whole process, so it is put back right after the write.
    const mode_t mask = umask(022);
    write_through(dir_ + "/new", "converted", true);
    umask(mask);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"new"});
    EXPECT_EQ(contents(dir_ + "/new"), "converted");
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_P(OutputTargetTest, DiscardedOutputLeavesTheFileAndNothingElse) {
    put(dir_ + "/file", "old");
    // One discard over an existing file and one for a name that never existed; the single listing
    // below covers both.
    write_through(dir_ + "/file", "converted", false);
    write_through(dir_ + "/never", "converted", false);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"file"});
    EXPECT_EQ(contents(dir_ + "/file"), "old");
}

TEST_P(OutputTargetTest, ReplacedFileKeepsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
    const std::string file = dir_ + "/file";
    put(file, "old");
    // chown comes before chmod because changing the owner can clear the set-group-ID bit, which
    // 02640 includes.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(file.c_str(), 02640), 0);
    write_through(file, "converted", true);
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"file"});
    EXPECT_EQ(contents(file), "converted");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
}

TEST_P(OutputTargetTest, HardLinkedFileIsRewrittenInItsInode) {
    const std::string file = dir_ + "/file", other = dir_ + "/other";
    // At 33 bytes against the 9 of "converted", a rewrite that did not truncate would leave a tail
    // that the comparison below catches.
    put(file, "old contents, longer than the new");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    write_through(file, "converted", true);
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // Renaming a new file over this one would change the inode and leave the other name with the
    // old text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contents(other), "converted");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"file", "other"}));
}

INSTANTIATE_TEST_SUITE_P(Staging, OutputTargetTest,
                         testing::Values(output_target::staging::unnamed,
                                         output_target::staging::named_and_removed),
                         [](const testing::TestParamInfo<output_target::staging> &info) {
                             // The returned text becomes the end of each test's name, where
                             // GoogleTest accepts only letters, digits and underscores.
                             return info.param == output_target::staging::unnamed
                                        ? "unnamed"
                                        : "named_and_removed";
                         });

}  // namespace
