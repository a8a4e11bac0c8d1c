// Finding and loading modules by charset name, and what the host says when it cannot.
#include <dlfcn.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <icv/icv_host.h>

#include "host_test_support.h"

namespace {

using hosttest::scratch_module_dir;

// Checks how the host turns two charset names into a module file in a directory, and what it
// reports when no usable file exists. Most tests fill a scratch directory and go through
// open_in(), which gathers the handle, the error record and errno so that both ways of reporting
// can be compared. list_dir() does the same for directory walks by turning them into a list of
// strings. The struct does not own its handle, so a test that opens one successfully must close it
// itself.
struct opened {
    icv_host_conv *cv;
    icv_host_error err;
    int saved_errno;
};

// Takes the target before the source, like icv_host_open, while the tables below mostly list the
// source first; swapping them would look up the reverse conversion.
opened open_in(const char *dir, const char *tocode, const char *fromcode, int flags = 0) {
    // Zeroed so that the message can be printed as an empty string even if the host writes nothing
    // to it.
    opened o{};
    errno = 0;
    o.cv = icv_host_open(tocode, fromcode, flags, dir, &o.err);
    // Saved at once, before string work or an assertion can change errno.
    o.saved_errno = errno;
    return o;
}

TEST(CharsetNames, AcceptsOnlyShortNamesOfSafeCharacters) {
    // The limit is inclusive: a name of exactly ICV_HOST_NAME_MAX characters passes and one more
    // is refused.
    const std::string longest(ICV_HOST_NAME_MAX, 'A');
    // A single dot is fine inside a name, but two in a row are refused wherever they stand. The @
    // is refused because it separates the two names in a module's file name.
    const std::pair<std::string, bool> cases[] = {
        {"JOHAB", true},
        {"UCS-2BE", true},
        {"ISO_8859-1:1987", true},
        {"x+y.z", true},
        {"9", true},
        {longest, true},
        {longest + "A", false},
        {"", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"..", false},
        {"a..b", false},
        {"../JOHAB", false},
        {"JOHAB@X", false},
        {"with space", false},
        {"tab\t", false},
        {"\xED\x95\x9C", false},  // non-ASCII
        {"semi;colon", false},
        {"back\\slash", false},
    };
    for (const auto &[name, valid] : cases) {
        EXPECT_EQ(icv_host_name_is_valid(name.c_str()), valid ? 1 : 0) << '"' << name << '"';
    }
    EXPECT_EQ(icv_host_name_is_valid(nullptr), 0);
}

// A refused name must be caught before the directory is even opened: the
// directory here does not exist, and the answer is still about the name.
TEST(CharsetNames, RefusedBeforeTheModuleDirectoryIsRead) {
    // If the directory were read first, the code would be ENOENT, as for valid names with this
    // same path, and not EINVAL.
    const char *missing_dir = "/nonexistent/icvhost-test";
    // Source first, then target. Either one being bad is enough, and a null name counts as invalid
    // instead of crashing.
    const std::pair<const char *, const char *> cases[] = {
        {"../../lib/x86_64-linux-gnu/gconv/JOHAB", "UCS-2BE"},
        {"JOHAB", "sub/UCS-2BE"},
        {"JOHAB", ".."},
        {"", "UCS-2BE"},
        {"JOHAB", nullptr},
        {nullptr, "UCS-2BE"},
    };
    for (const auto &[from, to] : cases) {
        opened o = open_in(missing_dir, to, from);
        EXPECT_EQ(o.cv, nullptr);
        EXPECT_EQ(o.err.code, EINVAL) << o.err.message;
        EXPECT_EQ(o.saved_errno, EINVAL);
        EXPECT_NE(std::string(o.err.message).find("invalid charset name"), std::string::npos)
            << o.err.message;
    }
}

TEST(ModuleLookup, MatchesNamesWithoutRegardToCaseAndTakesJohabForJohap92) {
    scratch_module_dir dir;
    // The only file, so each row turns on name matching alone. JOHAP9 and JOHABX miss because
    // whole names are compared, not beginnings, and the swapped pair misses because a module
    // serves one direction.
    dir.add_module("fake_plain", "JOHAP92@UCS-2BE.so");
    const struct {
        const char *from;
        const char *to;
        bool found;
    } cases[] = {
        {"JOHAP92", "UCS-2BE", true},  {"johap92", "ucs-2be", true}, {"JOHAB", "UCS-2BE", true},
        {"Johab", "Ucs-2be", true},    {"JOHAP9", "UCS-2BE", false}, {"JOHAP92", "UCS-2", false},
        {"UCS-2BE", "JOHAP92", false}, {"JOHABX", "UCS-2BE", false},
    };
    for (const auto &c : cases) {
        opened o = open_in(dir.c_str(), c.to, c.from);
        EXPECT_EQ(o.cv != nullptr, c.found) << c.from << " -> " << c.to << ": " << o.err.message;
        if (!c.found) {
            EXPECT_EQ(o.err.code, ENOENT);
        }
        // Null for the rows that find nothing, which the close accepts.
        icv_host_close(o.cv);
    }
}

TEST(ModuleLookup, FindsAModuleFileNamedInAnotherCase) {
    scratch_module_dir dir;
    std::string path = dir.add_module("fake_plain", "johap92@ucs-2be.so");
    // Two rules have to combine here: JOHAB is taken for JOHAP92, and that then matches the
    // lower-case file.
    opened o = open_in(dir.c_str(), "UCS-2BE", "JOHAB");
    ASSERT_NE(o.cv, nullptr) << o.err.message;
    // The path keeps the spelling found on disk, not that of the request. Comparing with a
    // std::string compares the text, not the pointers.
    EXPECT_EQ(icv_host_module_path(o.cv), path);
    icv_host_close(o.cv);
}

TEST(ModuleLookup, PrefersTheFileWhoseNamesMatchExactly) {
    scratch_module_dir dir;
    std::string upper = dir.add_module("fake_plain", "JOHAP92@UCS-2BE.so");
    // Needs a file system that tells case apart; elsewhere this copy would overwrite the first and
    // both paths would mean one file.
    std::string lower = dir.add_module("fake_plain", "johap92@ucs-2be.so");
    const struct {
        const char *from;
        const char *to;
        std::string expected;
    } cases[] = {
        {"johap92", "ucs-2be", lower},
        {"JOHAP92", "UCS-2BE", upper},
        {"JOHAB", "UCS-2BE", upper},
    };
    // Either file would match each request if case were ignored, so the path shows which one was
    // preferred. JOHAB counts as the upper-case JOHAP92.
    for (const auto &c : cases) {
        opened o = open_in(dir.c_str(), c.to, c.from);
        ASSERT_NE(o.cv, nullptr) << o.err.message;
        EXPECT_EQ(icv_host_module_path(o.cv), c.expected) << c.from;
        icv_host_close(o.cv);
    }
}

TEST(ModuleLookup, IgnoresWhatIsNotAModuleFile) {
    scratch_module_dir dir;
    // Three near misses: a directory with a fitting name, a file with more text after .so, and a
    // name with a dash in place of the @.
    dir.add_directory("A@B.so");
    dir.add_module("fake_plain", "A@C.so.1");
    dir.add_module("fake_plain", "A-D.so");
    const std::pair<const char *, const char *> cases[] = {{"A", "B"}, {"A", "C"}, {"A", "D"}};
    for (const auto &[from, to] : cases) {
        opened o = open_in(dir.c_str(), to, from);
        EXPECT_EQ(o.cv, nullptr) << to;
        EXPECT_EQ(o.err.code, ENOENT) << o.err.message;
    }
}

TEST(ModuleLookup, ReportsWhyAModuleCannotBeUsed) {
    scratch_module_dir dir;
    const std::string d = dir.path();
    dir.add_module("fake_version2", "V2@X.so");
    dir.add_module("fake_no_iconvstr", "NOSTR@X.so");
    dir.add_module("fake_open_fails", "NOMEM@X.so");
    dir.add_module("fake_open_null", "NULL@X.so");
    dir.add_text_file("TEXT@X.so", "not a shared object\n");
    // ELIBBAD covers files that do not load as well as modules that load but do not fit the
    // interface. A module whose own open fails keeps its own code, here ENOMEM. JOHAB has no file
    // at all and so ends in ENOENT.
    const struct {
        const char *from;
        int code;
        std::string message;  // the start of it
    } cases[] = {
        {"V2", ELIBBAD, "module " + d + "/V2@X.so has version 2, expected 1"},
        {"NOSTR", ELIBBAD, "module " + d + "/NOSTR@X.so lacks entry _icv_iconvstr"},
        {"NOMEM", ENOMEM, "cannot open the conversion from NOMEM to X in " + d + "/NOMEM@X.so: "},
        {"NULL", ELIBBAD, "module " + d + "/NULL@X.so returned no handle from _icv_open_attr"},
        {"TEXT", ELIBBAD, "cannot load module " + d + "/TEXT@X.so: not an ELF file"},
        {"JOHAB", ENOENT, "no conversion from JOHAB to X in " + d},
    };
    for (const auto &c : cases) {
        opened o = open_in(d.c_str(), "X", c.from);
        EXPECT_EQ(o.cv, nullptr);
        EXPECT_EQ(o.err.code, c.code) << c.from;
        EXPECT_EQ(o.saved_errno, c.code) << c.from;
        // Only the start is compared, as some messages go on with further text. A message shorter
        // than expected simply compares unequal, since substr cuts at the end.
        EXPECT_EQ(std::string(o.err.message).substr(0, c.message.size()), c.message);
    }
    // A module that could not be used is not left loaded.
    for (const char *file : {"/V2@X.so", "/NOSTR@X.so", "/NOMEM@X.so", "/NULL@X.so"}) {
        // These four get as far as being loaded before they are turned down, so each failure path
        // has to release the module. RTLD_NOLOAD asks without loading it again.
        EXPECT_EQ(dlopen((d + file).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << file;
    }
}

TEST(ModuleLookup, ReportsAnUnreadableModuleDirectory) {
    // The names are valid this time, so the answer is about the directory.
    opened o = open_in("/nonexistent/icvhost-test", "UCS-2BE", "JOHAB");
    EXPECT_EQ(o.cv, nullptr);
    EXPECT_EQ(o.err.code, ENOENT);
    EXPECT_STREQ(
        o.err.message,
        "cannot read module directory /nonexistent/icvhost-test: No such file or directory");
}

TEST(ModuleLookup, ErrorRecordIsOptional) {
    errno = 0;
    // With no record to fill, errno is the only place left for the reason.
    EXPECT_EQ(icv_host_open("X", "Y", 0, "/nonexistent/icvhost-test", nullptr), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// A stop_after of 0 walks to the end. An error becomes the last entry, so one comparison covers
// both the names seen and the failure.
std::vector<std::string> list_dir(const char *dir, int stop_after = 0) {
    struct walk {
        std::vector<std::string> seen;
        int stop_after;
    } w{{}, stop_after};
    icv_host_error err{};
    // The lambda captures nothing, which lets it convert to a plain function pointer; its state
    // travels through the context pointer instead.
    int rc = icv_host_list(
        dir,
        [](const char *from, const char *to, void *ctx) -> int {
            auto *w = static_cast<walk *>(ctx);
            w->seen.push_back(std::string(from) + " -> " + to);
            // A nonzero return ends the walk. With stop_after 1 that happens at the first module,
            // after its name has been stored.
            return w->stop_after != 0 && static_cast<int>(w->seen.size()) == w->stop_after ? 1 : 0;
        },
        &w, &err);
    // Stopping early is not an error: the test that stops after one name expects no error entry
    // behind it.
    if (rc != 0) w.seen.push_back("error " + std::to_string(err.code) + ": " + err.message);
    return w.seen;
}

TEST(ModuleListing, ListsModuleFilesInNameOrder) {
    scratch_module_dir dir;
    // Added in the opposite order to the expected list, so creation order would not pass for name
    // order.
    dir.add_module("fake_plain", "UTF-8@UCS-2BE.so");
    dir.add_module("fake_plain", "JOHAP92@UCS-2BE.so");
    dir.add_text_file("README", "modules live here\n");
    dir.add_directory("A@B.so");
    // Has the form of a module file name, but the double dot makes its first name invalid, so it
    // is left out.
    dir.add_module("fake_plain", "bad..name@X.so");
    const std::vector<std::string> all{"JOHAP92 -> UCS-2BE", "UTF-8 -> UCS-2BE"};
    EXPECT_EQ(list_dir(dir.c_str()), all);
    EXPECT_EQ(list_dir(dir.c_str(), 1), std::vector<std::string>{all[0]});
    EXPECT_EQ(list_dir("/nonexistent/icvhost-test"),
              std::vector<std::string>{"error 2: cannot read module directory "
                                       "/nonexistent/icvhost-test: No such file or directory"});
}

TEST(ModuleListing, RefusesToWalkWithoutAFunctionToCall) {
    scratch_module_dir dir;
    // With a module present, a walk that skipped the check would have something to call the null
    // function for.
    dir.add_module("fake_plain", "A@B.so");
    icv_host_error err{};
    errno = 0;
    EXPECT_EQ(icv_host_list(dir.c_str(), nullptr, nullptr, &err), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(err.code, EINVAL);
    EXPECT_STREQ(err.message, "no function given to call for each module");
    // Cleared again so that the second refusal, without an error record, has to set errno itself.
    errno = 0;
    EXPECT_EQ(icv_host_list(dir.c_str(), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
