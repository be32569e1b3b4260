// The write lock against locks that other processes hold, real ones from forked children, and on a
// file system that keeps none.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "SharedDictionary.h"
#include "support/FaultyFileSystem.h"
#include "support/RowName.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

// A lock that another process takes on the dictionary, and whether the program's writers must wait
// for it. A reader may take any lock that its read-only descriptor allows: flock() of either kind,
// which the program's open file description locks never meet, and a POSIX read lock, which POSIX
// itself makes every write lock wait for.
struct HeldLock {
    const char* name;
    int (*take)(int fd);
    // Whether the holder is a user who may only read the file.
    bool reader;
    bool blocksWriters;
};

int wholeFile(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock);
}

const std::vector<HeldLock> kHeldLocks = {
    {"readersSharedFlock", [](int fd) { return ::flock(fd, LOCK_SH); }, true, false},
    {"readersExclusiveFlock", [](int fd) { return ::flock(fd, LOCK_EX); }, true, false},
    {"readersPosixReadLock", [](int fd) { return wholeFile(fd, F_RDLCK); }, true, true},
    {"writersPosixWriteLock", [](int fd) { return wholeFile(fd, F_WRLCK); }, false, true},
};

// A lock held elsewhere while one writing command runs.
struct LockRow {
    HeldLock held;
    WritingCase command;
    std::string name;
};

void PrintTo(const LockRow& row, std::ostream* out) { *out << row.name; }

// Each of `locks` with each writing command, named by the lock, then the command.
std::vector<LockRow> lockRows(const std::vector<HeldLock>& locks) {
    return crossed<LockRow>(locks, std::vector<WritingCase>{kDeleting, kAdding},
                            [](const HeldLock& held, const WritingCase& command) {
                                return LockRow{held, command, std::string(held.name) + "_" + command.name};
                            });
}

class LockHeldElsewhere : public SharedDictionary, public testing::WithParamInterface<LockRow> {
  protected:
    const HeldLock& held() const { return GetParam().held; }
    const WritingCase& command() const { return GetParam().command; }

    // а б в listed with б selected, and the lock taken by another process, which keeps it until the
    // test ends.
    void holdElsewhere() {
        readyForEitherCommand();
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        int locked[2];
        ASSERT_EQ(pipe(locked), 0);
        holder_.add([&] {
            if (held().reader && !dropToUnprivileged()) return 2;
            const int fd = ::open("dict.txt", held().reader ? O_RDONLY : O_RDWR);
            if (fd < 0 || held().take(fd) != 0 || ::write(locked[1], "!", 1) != 1) return 1;
            pause();
            return 0;
        });
        holder_.start();
        ::close(locked[1]);
        char byte = 0;
        ASSERT_EQ(::read(locked[0], &byte, 1), 1) << "the holder could not take its lock";
        ::close(locked[0]);
    }

  private:
    Children holder_;
};

// Another process holds a lock on the dictionary for as long as the test runs. The command's clock
// moves only when it sleeps, so a wait is measured, not waited: a lock that writers need not wait for
// costs no wait at all, and one that they must wait for is waited for about ten seconds, the user told
// at every retry, before the command gives up with nothing changed.
TEST_P(LockHeldElsewhere, writersWaitOnlyForWhatTheyMust) {
    holdElsewhere();
    FaultyFileSystem fileSystem;
    fileSystem.stopClock();

    const std::string failure = failureOf([&] { command().run(window, fileSystem); });

    if (held().blocksWriters) {
        EXPECT_EQ(failure, "File is in use by another program");
        EXPECT_GE(fileSystem.slept(), std::chrono::milliseconds(9500));
        EXPECT_LE(fileSystem.slept(), std::chrono::milliseconds(10500));
        EXPECT_GT(window.progressed.waits, 100u) << "the user is not told at every retry";
        EXPECT_EQ(window.progressed.waitedFor, "dict.txt");
        EXPECT_EQ(dir.read("dict.txt"), kAbvFile);
    } else {
        EXPECT_EQ(failure, "-");
        EXPECT_EQ(fileSystem.slept(), std::chrono::milliseconds(0));
        EXPECT_EQ(window.progressed.waits, 0u);
        EXPECT_NE(dir.read("dict.txt"), kAbvFile);
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

INSTANTIATE_TEST_SUITE_P(Commands, LockHeldElsewhere, testing::ValuesIn(lockRows(kHeldLocks)), RowName{});

class StoppedLockWait : public LockHeldElsewhere {};

// The user stops the wait for a busy file: the command ends there, and the file and the list stay as
// they were.
TEST_P(StoppedLockWait, changesNothing) {
    holdElsewhere();
    const std::vector<std::string> listed = window.entries();
    FaultyFileSystem fileSystem;
    fileSystem.stopClock();
    window.progressed.cancelWaitAt = 3;

    EXPECT_THROW(command().run(window, fileSystem), CommandCancelled);

    EXPECT_EQ(window.progressed.waits, 3u);
    EXPECT_EQ(dir.read("dict.txt"), kAbvFile);
    EXPECT_EQ(window.entries(), listed);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

// A writer's lock, which writers wait for.
INSTANTIATE_TEST_SUITE_P(Commands, StoppedLockWait, testing::ValuesIn(lockRows({kHeldLocks.back()})),
                         RowName{});

class WithoutLocks : public SharedDictionary, public testing::WithParamInterface<WritingCase> {};

// A network share without its lock service refuses every lock (ENOLCK): the dictionary is written
// unlocked there, as before locks were taken at all.
TEST_P(WithoutLocks, writesUnlocked) {
    readyForEitherCommand();
    FaultyFileSystem noLocks;
    noLocks.failAt(Call::Lock, 1, ENOLCK);

    EXPECT_EQ(failureOf([&] { GetParam().run(window, noLocks); }), "-");

    EXPECT_TRUE(noLocks.struck());
    EXPECT_EQ(dir.read("dict.txt"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Commands, WithoutLocks, testing::Values(kDeleting, kAdding), RowName{});

}  // namespace
