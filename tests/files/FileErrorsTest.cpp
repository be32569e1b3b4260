/*
 * Sets up conditions on a real file system, such as missing names, folders, sockets, links,
 * permission bits and a lack of descriptors, and pins the error number that opening a dictionary
 * meets in each. readingOpen and writingOpen reduce an open to that number, 0 for success, and the
 * tables hold one expected number for either. Steps that would change the test process itself run
 * in a child, which hands its number back. One more test follows a failed open through check() to
 * the exception.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "commands/EInOutError.h"
#include "files/DictionaryFile.h"
#include "files/FileScan.h"
#include "files/LockedFile.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

using Setup = std::function<void(const TempDir&)>;

// The number of the failure that opening `path` for reading, or locking it for writing, meets; 0
// where it opens.
int numberOf(const Result<>& opened) { return opened.failed() ? opened.error().number() : 0; }

int readingOpen(const std::string& path) {
    const DictionaryFile file{FileSystem::system(), path};
    FileScan scan(file);
    return numberOf(scan.open());
}

// lock() gives a Result<Locked>, while numberOf takes a Result<>, so the same rule, 0 for success,
// is written out here.
int writingOpen(const std::string& path) {
    const DictionaryFile file{FileSystem::system(), path};
    LockedFile locked(file);
    const Result<Locked> taken = locked.lock();
    return taken.failed() ? taken.error().number() : 0;
}

// `setup` makes the condition in the case's folder, and `path` is opened relative to it;
// `appending` is the number expected of writingOpen.
struct ConditionCase {
    std::string name;
    Setup setup;
    std::string path;
    int reading;
    int appending;
};

[[maybe_unused]] void PrintTo(const ConditionCase& c, std::ostream* out) { *out << c.name; }

class OpenStepCondition : public testing::TestWithParam<ConditionCase> {
  protected:
    // GoogleTest builds a new fixture for each case, so none sees the files of another.
    TempDir dir;
};

// Each open step meets the condition on a real file system.
TEST_P(OpenStepCondition, failsWithItsCode) {
    const ConditionCase& c = GetParam();
    // Runs before the folder becomes the current one, so a setup has to name its files through the
    // TempDir.
    c.setup(dir);
    CurrentFolder here(dir.path());
    EXPECT_EQ(readingOpen(c.path), c.reading) << "reading";
    EXPECT_EQ(writingOpen(c.path), c.appending) << "writing";
}

const Setup kNothing = [](const TempDir&) {};

// Leaves a listening-socket file named `name` behind, as a crashed server might.
void makeSocket(const TempDir& dir, std::string_view name) {
    // Zeroed, because the copy below writes no terminating NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir.file(name);
    // Strictly less, so that at least one zero byte is left after the path.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // It is bind that creates the file, and closing the descriptor does not remove it.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Expected numbers: 2 for a name that is not there, 3 for a path that cannot name a file, 5 for
// something that is not a regular file. A plain open of a FIFO for reading waits for a writer, so
// without care that row would hang rather than fail. The long name has 304 bytes, past the 255
// that Linux allows for one name.
INSTANTIATE_TEST_SUITE_P(
    Conditions, OpenStepCondition,
    testing::Values(
        ConditionCase{"missingFile_fileNotFound", kNothing, "dict.txt", 2, 2},
        ConditionCase{"missingFolder_invalidFilename", kNothing, "nofolder/dict.txt", 3, 3},
        ConditionCase{"fileWhereFolderShouldBe_invalidFilename",
                      [](const TempDir& d) { d.write("plain", "a\r\n"); }, "plain/dict.txt", 3, 3},
        ConditionCase{"nameTooLong_invalidFilename", kNothing, std::string(300, 'a') + ".txt", 3, 3},
        ConditionCase{"folderNamedLikeFile_accessDenied",
                      [](const TempDir& d) { fs::create_directory(d.path() / "dict.txt"); }, "dict.txt", 5,
                      5},
        ConditionCase{"fifo_accessDeniedWithoutBlocking",
                      [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("dict.txt").c_str(), 0644), 0); },
                      "dict.txt", 5, 5},
        ConditionCase{"linkToEndlessDevice_accessDenied",
                      [](const TempDir& d) { fs::create_symlink("/dev/zero", d.path() / "dict.txt"); },
                      "dict.txt", 5, 5},
        ConditionCase{"socket_accessDenied", [](const TempDir& d) { makeSocket(d, "dict.txt"); }, "dict.txt",
                      5, 5},
        ConditionCase{"danglingLink_fileNotFound",
                      [](const TempDir& d) { fs::create_symlink("gone.txt", d.path() / "dict.txt"); },
                      "dict.txt", 2, 2},
        ConditionCase{"linkToRegularFile_opens",
                      [](const TempDir& d) {
                          // A relative link target is resolved from the link's own folder, so both
                          // names lie side by side. This row shows that a link as such is not
                          // refused.
                          d.write("real.txt", "a\r\n");
                          fs::create_symlink("real.txt", d.path() / "dict.txt");
                      },
                      "dict.txt", 0, 0}),
    RowName{});

TEST(OpenStepRaising, missingFile_raisesFileNotFound) {
    TempDir dir;
    CurrentFolder here(dir.path());
    const DictionaryFile file{FileSystem::system(), "dict.txt"};
    FileScan scan(file);
    try {
        check(scan.open());
        FAIL() << "the open did not raise";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.error().number(), 2);
        EXPECT_STREQ(error.what(), "File not found");
    }
}

// Exit statuses of a child that did not get to report a step's code.
constexpr int kChildCrashed = -1;
// The largest status a child can exit with, clear of the error numbers expected here; -1 above can
// never be an exit status.
constexpr int kChildFailed = 255;

// Runs `body` in a forked child and returns its exit status: what a child may do (give up root,
// lower its limits) must not leak into the test process.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stands unless the body returns, so an exception is reported as 255. The child then
        // leaves by _exit, which runs neither destructors nor exit handlers, so the parent's
        // temporary folder is not removed under it.
        int status = kChildFailed;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    // A failed fork has to be caught first, since waitpid with -1 would wait for whichever child
    // there is. A child killed by a signal counts as crashed.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kChildCrashed;
    return WEXITSTATUS(status);
}

struct PermissionCase {
    std::string name;
    fs::perms mode;
    int reading;
    int appending;
};

[[maybe_unused]] void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.name; }

class OpenStepPermission : public testing::TestWithParam<PermissionCase> {};

TEST_P(OpenStepPermission, deniedByPermissionBits) {
    const PermissionCase& c = GetParam();
    TempDir dir;
    dir.write("dict.txt", "a\r\n");
    // The folder stays open to others, so that only the file's own bits can refuse the child.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // Set only after the file is written, as the mode may forbid writing even to its owner.
    fs::permissions(dir.path() / "dict.txt", c.mode);
    CurrentFolder here(dir.path());
    for (const bool appending : {false, true}) {
        SCOPED_TRACE(appending ? "writing" : "reading");
        // Root is not held back by permission bits, so the open has to run as another user. The
        // number comes back as text, and no value means that root could not be given up.
        const std::optional<std::string> code = runUnprivileged([appending] {
            return std::to_string(appending ? writingOpen("dict.txt") : readingOpen("dict.txt"));
        });
        if (!code) GTEST_SKIP() << "a child cannot give up root to an unprivileged user here";
        EXPECT_EQ(*code, std::to_string(appending ? c.appending : c.reading));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenStepPermission,
                         testing::Values(PermissionCase{"unreadable_accessDenied", fs::perms::none, 5, 5},
                                         PermissionCase{"readOnly_readsButCannotAppend",
                                                        fs::perms::owner_read | fs::perms::group_read |
                                                            fs::perms::others_read,
                                                        0, 5}),
                         RowName{});

TEST(OpenStepLimits, noDescriptorLeft_tooManyOpenFiles) {
    TempDir dir;
    dir.write("dict.txt", "a\r\n");
    CurrentFolder here(dir.path());
    const int code = inChild([] {
        // The lowest free descriptor becomes the limit, so no further one can be had.
        const int lowest = ::open("/dev/null", O_RDONLY);
        ::close(lowest);
        // The limit is one more than the highest descriptor allowed: if 3 is the lowest free one,
        // a limit of 3 permits 0 to 2, which are all taken. The file was written before the fork,
        // while descriptors could still be had.
        const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return kChildFailed;
        return readingOpen("dict.txt");
    });
    EXPECT_EQ(code, 4);
}

}  // namespace
