// One dictionary used by several processes of the program at once, and by other programs and users:
// forked children that start together, real locks, real limits, real owners and permission bits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "files/IoError.h"
#include "support/CacheFolder.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Windows-1251: а б в.
const std::string kAbvFile = "\xE0\r\n\xE1\r\n\xE2\r\n";
const std::string kAvFile = "\xE0\r\n\xE2\r\n";
const std::vector<std::string> kAv = {"\xE0", "\xE2"};

// Forked children that wait at a barrier until start() lets them all go at once.
class Children {
  public:
    Children() {
        if (pipe(barrier_) != 0) throw std::runtime_error("no pipe for the barrier");
    }
    ~Children() {
        for (const pid_t pid : pids_) kill(pid, SIGKILL);
        succeeded();
        ::close(barrier_[0]);
    }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    // Forks a child that runs `body` once started and exits with what it returns (1 if it throws).
    void add(const std::function<int()>& body) {
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("cannot fork");
        if (pid == 0) {
            ::close(barrier_[1]);
            char byte = 0;
            while (::read(barrier_[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int status = 1;
            try {
                status = body();
            } catch (...) {
            }
            _exit(status);
        }
        pids_.push_back(pid);
    }

    void start() {
        if (barrier_[1] >= 0) ::close(barrier_[1]);
        barrier_[1] = -1;
    }

    // Starts any child still waiting, waits for all of them; true when every one exited with 0.
    bool succeeded() {
        start();
        bool all = true;
        for (const pid_t pid : pids_) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            all = all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        pids_.clear();
        return all;
    }

  private:
    int barrier_[2] = {-1, -1};
    std::vector<pid_t> pids_;
};

// What a command raised, or "-".
std::string failureOf(const std::function<void()>& command) { return raisedBy(command).value_or("-"); }

class SharedDictionary : public testing::Test, protected DictionaryFolder {
  protected:
    // а б в on disk and listed, б selected and "w" typed: ready for a Delete or an Add.
    void readyForEitherCommand() {
        dir.write("dict.txt", kAbvFile);
        openDictionary(window, FileSystem::system());
        window.list.select(1);
        window.typed = "w";
    }
};

// Adds `word` as another process of the program would, from a window of its own on the dictionary;
// true when the Add reported the word added.
bool addAsAnotherWindow(const std::string& word) {
    MemoryWindowState other;
    other.name = "dict";
    other.typed = word;
    addWord(other, FileSystem::system());
    return other.warnings.empty();
}

TEST_F(SharedDictionary, sameWordAddedByTwoProcessesAtOnce_isWrittenOnce) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        dir.write("dict.txt", kAbvFile);
        Children children;
        for (int i = 0; i < 2; ++i) {
            children.add([] {
                addAsAnotherWindow("w");
                return 0;
            });
        }
        ASSERT_TRUE(children.succeeded());
        EXPECT_EQ(dir.read("dict.txt"), kAbvFile + "w\r\n");
    }
}

// One process opens and deletes its own words over and over while another adds words: every word
// that an Add reported added stays in the file, because a Delete of a list read before that Add
// refuses.
TEST_F(SharedDictionary, deleteRacingAdds_keepsEveryWordAnAddReported) {
    // я0 to я39, which sort after every word added.
    std::string own;
    for (int i = 0; i < 40; ++i) own += "\xFF" + std::to_string(i) + "\r\n";
    dir.write("dict.txt", own);
    TempDir log;
    const std::string added = log.file("added");
    Children children;
    children.add([this] {
        for (int i = 0; i < 40; ++i) {
            window.list.clear();
            openDictionary(window, FileSystem::system());
            if (window.list.count() > 0) window.list.select(window.list.count() - 1);
            deleteSelectedWord(window, FileSystem::system());
        }
        return 0;
    });
    children.add([&added] {
        std::ofstream reported(added);
        for (int i = 0; i < 80; ++i) {
            const std::string word = "w" + std::to_string(i);
            if (addAsAnotherWindow(word)) reported << word << '\n' << std::flush;
        }
        return 0;
    });
    ASSERT_TRUE(children.succeeded()) << "a command raised in a child";
    const std::vector<std::string> words = referenceWords(dir.read("dict.txt"));
    std::ifstream reported(added);
    int checked = 0;
    for (std::string word; std::getline(reported, word); ++checked) {
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word << " was lost";
    }
    EXPECT_EQ(checked, 80);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"}) << "a temporary file was left";
}

// How a Delete writes the dictionary: a new file renamed over it, or the file written over in place
// (it has a second name), after a copy in the cache.
struct DeleteWay {
    const char* name;
    bool secondName;
};

void PrintTo(const DeleteWay& row, std::ostream* out) { *out << row.name; }

class KilledDuringDelete : public SharedDictionary, public testing::WithParamInterface<DeleteWay> {};

// Real kills at random moments of Deletes of a large dictionary: no word is lost and nothing is left
// behind. A renamed file is always the old one or the new one, with at most one temporary file beside
// it, which the next Delete removes; a file written over in place is old or new, or cut part-way with
// the copy in the cache holding every old word, and every name shows the same file.
TEST_P(KilledDuringDelete, losesNoWordAndLeavesNothingBehind) {
    const CacheFolder cache;
    std::string before;
    for (int i = 0; i < 100000; ++i) before += "w" + std::to_string(i) + "\r\n";
    std::vector<std::string> kept = referenceListed(before);
    kept.erase(kept.begin());
    std::string after;
    for (const std::string& word : kept) after += word + "\r\n";
    const std::vector<std::string> names = GetParam().secondName
                                               ? std::vector<std::string>{"also.txt", "dict.txt"}
                                               : std::vector<std::string>{"dict.txt"};
    std::mt19937 random(20261222);
    int replaced = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(cache.dir.path() / "trovelin");
        fs::remove(dir.path() / "also.txt");
        dir.write("dict.txt", before);
        if (GetParam().secondName) fs::create_hard_link(dir.path() / "dict.txt", dir.path() / "also.txt");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            openDictionary(window, FileSystem::system());
            window.list.select(0);
            deleteSelectedWord(window, FileSystem::system());
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string file = dir.read("dict.txt");
        const std::vector<std::string> copies = cache.copies();
        const bool copyHoldsEveryWord = copies.size() == 1 && copies.front() == before;
        EXPECT_TRUE(file == before || file == after || (GetParam().secondName && copyHoldsEveryWord))
            << "the file is neither old nor new, and no copy holds the old words";
        replaced += file == after ? 1 : 0;
        if (GetParam().secondName) {
            EXPECT_EQ(dir.names(), names) << "a file was left beside the dictionary";
            EXPECT_EQ(dir.read("also.txt"), file) << "the second name shows another file";
        } else {
            EXPECT_LE(dir.names().size(), 2u) << "more than one temporary file left";
        }
    }
    window.list.clear();
    openDictionary(window, FileSystem::system());
    deleteSelectedWord(window, FileSystem::system());
    EXPECT_EQ(dir.names(), names);
    std::cout << "killed during Delete " << GetParam().name << ": " << replaced
              << " of 30 rounds had written the new file\n";
}

INSTANTIATE_TEST_SUITE_P(Reliability, KilledDuringDelete,
                         testing::Values(DeleteWay{"byRename", false}, DeleteWay{"inPlace", true}),
                         RowName{});

// Process A's append fails on a full disk while B waits to add its word: A cuts back only its own
// bytes before B gets the file, so B's word stays.
class FullDiskWhileAnotherWaits : public FaultyFileSystem {
  public:
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        if (other_ < 0) {
            other_ = fork();
            if (other_ == 0) {
                // The child must not keep this process's lock open through the inherited descriptor.
                ::close(fd);
                bool added = false;
                const std::string failure = failureOf([&] { added = addAsAnotherWindow("w"); });
                _exit(failure == "-" && added ? 0 : 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // One byte of this process's line reaches the file before the disk fills, so the cut-back
            // has bytes of its own to take away.
            limitWritesTo(1);
            failAt(Call::Write, 2, ENOSPC);
        }
        return FaultyFileSystem::write(fd, buffer, size);
    }

    bool otherSucceeded() const {
        int status = 0;
        return other_ > 0 && waitpid(other_, &status, 0) == other_ && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

  private:
    pid_t other_ = -1;
};

TEST_F(SharedDictionary, failedAppend_cutsBackOnlyItsOwnBytes) {
    dir.write("dict.txt", kAbvFile);
    window.typed = "x";
    FullDiskWhileAnotherWaits fileSystem;

    EXPECT_EQ(failureOf([&] { addWord(window, fileSystem); }), "Disk full");

    EXPECT_TRUE(fileSystem.otherSucceeded());
    EXPECT_EQ(dir.read("dict.txt"), kAbvFile + "w\r\n");
}

// A command run on the window, and what it must raise ("-" for nothing).
struct CommandCase {
    const char* name;
    void (*run)(MemoryWindowState& window);
    const char* failure;
};

void PrintTo(const CommandCase& row, std::ostream* out) { *out << row.name; }

void deleteCommand(MemoryWindowState& window) { deleteSelectedWord(window, FileSystem::system()); }
void addCommand(MemoryWindowState& window) { addWord(window, FileSystem::system()); }

// A command run through a given file system, and the file it leaves after а б в with б selected and
// "w" typed.
struct WritingCase {
    const char* name;
    void (*run)(WindowState& window, FileSystem& fileSystem);
    std::string after;
};

void PrintTo(const WritingCase& row, std::ostream* out) { *out << row.name; }

const WritingCase kDeleting{"delete", deleteSelectedWord, kAvFile};
const WritingCase kAdding{"add", addWord, kAbvFile + "w\r\n"};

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

void PrintTo(const HeldLock& row, std::ostream* out) { *out << row.name; }

int wholeFile(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock);
}

const HeldLock kHeldLocks[] = {
    {"readersSharedFlock", [](int fd) { return ::flock(fd, LOCK_SH); }, true, false},
    {"readersExclusiveFlock", [](int fd) { return ::flock(fd, LOCK_EX); }, true, false},
    {"readersPosixReadLock", [](int fd) { return wholeFile(fd, F_RDLCK); }, true, true},
    {"writersPosixWriteLock", [](int fd) { return wholeFile(fd, F_WRLCK); }, false, true},
};

using LockRow = std::tuple<HeldLock, WritingCase>;

class LockHeldElsewhere : public SharedDictionary, public testing::WithParamInterface<LockRow> {
  protected:
    const HeldLock& held() const { return std::get<0>(GetParam()); }
    const WritingCase& command() const { return std::get<1>(GetParam()); }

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

INSTANTIATE_TEST_SUITE_P(Commands, LockHeldElsewhere,
                         testing::Combine(testing::ValuesIn(kHeldLocks), testing::Values(kDeleting, kAdding)),
                         [](const testing::TestParamInfo<LockRow>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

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

INSTANTIATE_TEST_SUITE_P(Commands, StoppedLockWait,
                         testing::Combine(testing::Values(kHeldLocks[3]),
                                          testing::Values(kDeleting, kAdding)),
                         [](const testing::TestParamInfo<LockRow>& info) {
                             return std::get<1>(info.param).name;
                         });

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

class FileSizeLimit : public SharedDictionary, public testing::WithParamInterface<CommandCase> {};

// A write past the process's file-size limit fails with EFBIG instead of ending the process.
TEST_P(FileSizeLimit, writePastIt_failsAsIoError27) {
    readyForEitherCommand();
    Children limited;
    limited.add([&] {
        const rlimit limit{4, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return failureOf([&] { GetParam().run(window); }) == GetParam().failure ? 0 : 1;
    });

    EXPECT_TRUE(limited.succeeded()) << "not \"" << GetParam().failure << "\", or the child was killed";
    EXPECT_EQ(dir.read("dict.txt"), kAbvFile);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

INSTANTIATE_TEST_SUITE_P(Commands, FileSizeLimit,
                         testing::Values(CommandCase{"add", addCommand, "I/O error 27"},
                                         CommandCase{"delete", deleteCommand, "I/O error 27"}),
                         RowName{});

// An editor takes no lock: it writes the dictionary, from a process of its own, while a command of
// ours works on it, just before the given calls of the given kind that the command makes.
class EditorAt final : public FaultyFileSystem {
  public:
    EditorAt(Call when, std::vector<int> nths, std::function<void()> edit)
        : when_(when), nths_(std::move(nths)), edit_(std::move(edit)) {}

    ssize_t read(int fd, void* buffer, std::size_t size) override {
        editAt(Call::Read);
        return FaultyFileSystem::read(fd, buffer, size);
    }
    int fsync(int fd) override {
        editAt(Call::Fsync);
        return FaultyFileSystem::fsync(fd);
    }
    int setLock(int fd, const struct flock& lock) override {
        editAt(Call::Lock);
        return FaultyFileSystem::setLock(fd, lock);
    }
    int renameat(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override {
        editAt(Call::Renameat);
        return FaultyFileSystem::renameat(fromFolder, from, toFolder, to, flags);
    }

  private:
    void editAt(Call call) {
        if (call != when_ || std::find(nths_.begin(), nths_.end(), ++seen_) == nths_.end()) return;
        Children editor;
        editor.add([this] {
            edit_();
            return 0;
        });
        EXPECT_TRUE(editor.succeeded()) << "the editor failed";
    }

    Call when_;
    std::vector<int> nths_;
    std::function<void()> edit_;
    int seen_ = 0;
};

void appendInPlace(const std::string& bytes) {
    std::ofstream("dict.txt", std::ios::app | std::ios::binary) << bytes;
}

// As most editors save: a new file under another name, then renamed over the old one.
void saveByRename(const std::string& bytes) {
    std::ofstream(".dict.txt.saved", std::ios::binary) << bytes;
    fs::rename(".dict.txt.saved", "dict.txt");
}

struct EditCase {
    const char* name;
    void (*run)(WindowState& window, FileSystem& fileSystem);
    Call when;
    std::vector<int> nths;
    void (*edit)(const std::string& bytes);
    std::string edited;
    // What the command raises ("-" for nothing) and what the file holds afterwards.
    std::string failure;
    std::string fileAfter;
};

void PrintTo(const EditCase& row, std::ostream* out) { *out << row.name; }

class EditedMeanwhile : public SharedDictionary, public testing::WithParamInterface<EditCase> {};

// An editor's change made while a command works on the file always stands. Add scanned without a
// lock, so a change before it locks is scanned again and the word added after it; a change after it
// locks, like any change under Delete, stops the command with the changed-file text. A save just as
// the lock is taken is found by the look at the name once the lock is held: the command then works
// on the saved file. No file is left behind.
TEST_P(EditedMeanwhile, keepsTheEditorsChange) {
    readyForEitherCommand();
    const EditCase& row = GetParam();
    EditorAt fileSystem(row.when, row.nths, [&] { row.edit(row.edited); });

    EXPECT_EQ(failureOf([&] { row.run(window, fileSystem); }), row.failure);

    EXPECT_EQ(dir.read("dict.txt"), row.fileAfter);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

const std::string kChanged = "File was changed by another program";

INSTANTIATE_TEST_SUITE_P(
    Commands, EditedMeanwhile,
    testing::Values(
        EditCase{"deleteWhileEditorAppends",
                 deleteSelectedWord,
                 Call::Fsync,
                 {1},
                 appendInPlace,
                 "editor\r\n",
                 kChanged,
                 kAbvFile + "editor\r\n"},
        EditCase{"deleteWhileEditorSaves",
                 deleteSelectedWord,
                 Call::Fsync,
                 {1},
                 saveByRename,
                 "x\r\n",
                 kChanged,
                 "x\r\n"},
        // The save comes between the last look and the swap of the names.
        EditCase{"deleteAsEditorSavesAtTheRename",
                 deleteSelectedWord,
                 Call::Renameat,
                 {1},
                 saveByRename,
                 "x\r\n",
                 kChanged,
                 "x\r\n"},
        // The saved file is not the one listed: Delete refuses it rather than write the list over it.
        EditCase{"deleteAsEditorSavesAtTheLock",
                 deleteSelectedWord,
                 Call::Lock,
                 {1},
                 saveByRename,
                 "x\r\n",
                 "-",
                 "x\r\n"},
        // Without its line end: appended to, the word would join the editor's last line.
        EditCase{"addWhileEditorAppendsToTheScan",
                 addWord,
                 Call::Read,
                 {1},
                 appendInPlace,
                 "edit",
                 "-",
                 kAbvFile + "edit\r\nw\r\n"},
        EditCase{"addWhileEditorSavesOverTheScan",
                 addWord,
                 Call::Read,
                 {1},
                 saveByRename,
                 "x\r\n",
                 "-",
                 "x\r\nw\r\n"},
        EditCase{
            "addAsEditorSavesAtTheLock", addWord, Call::Lock, {1}, saveByRename, "x\r\n", "-", "x\r\nw\r\n"},
        // Read 3 is the second scan's, under the lock.
        EditCase{"addWhileEditorAppendsUnderTheLock",
                 addWord,
                 Call::Read,
                 {1, 3},
                 appendInPlace,
                 "edit",
                 kChanged,
                 kAbvFile + "editedit"},
        // The word goes into the file that lost its name, which is cut back.
        EditCase{"addWhileEditorSavesDuringTheAppend",
                 addWord,
                 Call::Fsync,
                 {1},
                 saveByRename,
                 "x\r\n",
                 kChanged,
                 "x\r\n"}),
    RowName{});

struct ReadCase {
    const char* name;
    // The reads before which the editor appends г, two to each read of this small file.
    std::vector<int> edits;
    // What Open raises: none for a file it read whole.
    std::optional<std::string> raised;
};

void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

class ReadWhileEdited : public SharedDictionary, public testing::WithParamInterface<ReadCase> {};

// Open takes no lock: a file that changed while it was read is read again, and one that never stops
// changing fails as a read does, its words listed as a read that is not whole, so that a Delete
// refuses to write the list over it.
TEST_P(ReadWhileEdited, readsAgainUntilTheFileSettles) {
    dir.write("dict.txt", kAbvFile);
    EditorAt fileSystem(Call::Read, GetParam().edits, [] { appendInPlace("\xE3\r\n"); });

    EXPECT_EQ(raisedBy([&] { openDictionary(window, fileSystem); }), GetParam().raised);

    if (!GetParam().raised) {
        EXPECT_EQ(window.entries(), referenceListed(dir.read("dict.txt")));
        EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
    } else {
        EXPECT_FALSE(window.entries().empty());
        EXPECT_EQ(window.origin.file(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Open, ReadWhileEdited,
                         testing::Values(ReadCase{"editedOnce", {1}, std::nullopt},
                                         ReadCase{"editedTwice", {1, 3}, std::nullopt},
                                         ReadCase{"editedAtEveryRead", {1, 3, 5}, kChanged}),
                         RowName{});

}  // namespace

namespace {

// Checks every file that the program creates and every file it writes to: neither may let anyone
// but the dictionary's owner read it when the dictionary itself is private.
class PrivacyWatch : public FaultyFileSystem {
  public:
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
            createdOpen_ = createdOpen_ || (mode & 077);
        return FaultyFileSystem::openat(folder, path, flags, mode);
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        struct stat status = {};
        if (::fstat(fd, &status) != 0 || (status.st_mode & 077)) writtenOpen_ = true;
        return FaultyFileSystem::write(fd, buffer, size);
    }

    bool createdOpen_ = false;
    bool writtenOpen_ = false;
};

struct Temporary {
    const char* name;
    // The errno that the unnamed temporary file fails with, for a file system without them; 0 for one
    // with them.
    int unnamedRefused;
};

void PrintTo(const Temporary& row, std::ostream* out) { *out << row.name; }

class PrivateDictionary : public SharedDictionary, public testing::WithParamInterface<Temporary> {
  protected:
    void deleteThrough(PrivacyWatch& watch) {
        if (GetParam().unnamedRefused) watch.failAt(Call::Openat, 1, GetParam().unnamedRefused);
        window.list.clear();
        openDictionary(window, FileSystem::system());
        deleteSelectedWord(window, watch);
    }
};

// The replacement of a 0600 dictionary is created without permissions for others and written only
// while it has none; meanwhile an unprivileged user who tries every name in the folder reads nothing.
TEST_P(PrivateDictionary, isNeverReadableByOthersWhileReplaced) {
    std::string words;
    for (int i = 0; i < 20000; ++i) words += "w" + std::to_string(i) + "\r\n";
    dir.write("dict.txt", words);
    ASSERT_EQ(chmod(dir.file("dict.txt").c_str(), 0600), 0);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path folder = dir.path();
    Children reader;
    reader.add([&folder] {
        if (!dropToUnprivileged()) return 2;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             std::chrono::steady_clock::now() < until;) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(folder, ignored)) {
                const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0) return 1;
            }
        }
        return 0;
    });
    reader.start();

    for (int i = 0; i < 20; ++i) {
        PrivacyWatch watch;
        if (GetParam().unnamedRefused) watch.failAt(Call::Openat, 1, GetParam().unnamedRefused);
        deleteThrough(watch);
        EXPECT_EQ(watch.struck(Call::Openat), GetParam().unnamedRefused ? 1 : 0);
        EXPECT_FALSE(watch.createdOpen_) << "created with permissions for others";
        EXPECT_FALSE(watch.writtenOpen_) << "written while others may read it";
    }

    EXPECT_TRUE(reader.succeeded()) << "another user opened a file in the folder";
    struct stat status = {};
    ASSERT_EQ(stat(dir.file("dict.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

INSTANTIATE_TEST_SUITE_P(Replacing, PrivateDictionary,
                         testing::Values(Temporary{"unnamedTemporaryFile", 0},
                                         Temporary{"namedTemporaryFile", EOPNOTSUPP}),
                         RowName{});

// A group that the deleting user is in, and one that it is not in.
constexpr gid_t kTeam = 4242;

// A dictionary of root's and the group team that a rename could not keep as it was, and who deletes
// from it.
struct KeptCase {
    const char* name;
    mode_t mode;
    // The deleting user's groups, when it is the unprivileged user; root deletes when empty.
    std::optional<std::vector<gid_t>> unprivileged;
    fs::perms folder;
    // Whether the dictionary also has an access list that lets one more user read and write it.
    bool accessList = false;
    // Whether the dictionary also has a second name.
    bool secondName = false;
};

// Gives `path` an access list as `mode` has it, with one more user who may read and write: the list
// in the kernel's own format (a version, then each entry's tag, permissions and id, in tag order).
bool addReadingUser(const std::string& path, mode_t mode) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t kVersion = 2;
    constexpr std::uint32_t kNoId = ~std::uint32_t{0};
    const auto bits = [](mode_t shifted) { return static_cast<std::uint16_t>(shifted & 07); };
    const Entry entries[] = {{0x01, bits(mode >> 6), kNoId},
                             {0x02, 06, 1234},
                             {0x04, bits(mode >> 3), kNoId},
                             {0x10, bits(mode >> 3), kNoId},
                             {0x20, bits(mode), kNoId}};
    std::string value(reinterpret_cast<const char*>(&kVersion), sizeof kVersion);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

void PrintTo(const KeptCase& row, std::ostream* out) { *out << row.name; }

class KeptAsItWas : public SharedDictionary, public testing::WithParamInterface<KeptCase> {};

// Where a new file could not be what the dictionary was, Delete writes it over in place: a group
// member may not give a new file to root, a folder that only root may add to takes no new file, and a
// second name would go on naming the old content. The file keeps its owner, group, mode, access list
// and every name, and the copy made in the cache meanwhile is gone.
TEST_P(KeptAsItWas, deleteWritesTheFileOverInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a file of another owner";
    const KeptCase& row = GetParam();
    dir.write("dict.txt", kAbvFile);
    ASSERT_EQ(chown(dir.file("dict.txt").c_str(), 0, kTeam), 0);
    ASSERT_EQ(chmod(dir.file("dict.txt").c_str(), row.mode), 0);
    if (row.accessList && !addReadingUser(dir.file("dict.txt"), row.mode)) {
        GTEST_SKIP() << "the file system keeps no access lists";
    }
    if (row.secondName) fs::create_hard_link(dir.file("dict.txt"), dir.file("also.txt"));
    fs::permissions(dir.path(), row.folder);
    struct stat before = {};
    ASSERT_EQ(stat(dir.file("dict.txt").c_str(), &before), 0);
    CacheFolder cache;

    const auto deleting = [&] {
        openDictionary(window, FileSystem::system());
        window.list.select(1);
        return failureOf([&] { deleteSelectedWord(window, FileSystem::system()); });
    };
    const auto seen = row.unprivileged ? runUnprivileged(deleting, *row.unprivileged) : deleting();

    ASSERT_TRUE(seen) << "the child could not drop its rights";
    EXPECT_EQ(*seen, "-");
    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
    struct stat after = {};
    ASSERT_EQ(stat(dir.file("dict.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, kTeam);
    EXPECT_EQ(after.st_mode & 07777, row.mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (row.accessList) {
        EXPECT_GT(getxattr(dir.file("dict.txt").c_str(), "system.posix_acl_access", nullptr, 0), 0);
    }
    EXPECT_TRUE(cache.copies().empty()) << "the copy of the old content was left";
}

constexpr fs::perms kSharedFolder = fs::perms::all;
constexpr fs::perms kRootsFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Replacing, KeptAsItWas,
    testing::Values(KeptCase{"groupMembersDelete", 0664, std::vector<gid_t>{kTeam}, kSharedFolder},
                    KeptCase{"othersDelete", 0666, std::vector<gid_t>{}, kSharedFolder},
                    KeptCase{"othersDeleteWithAnAccessList", 0666, std::vector<gid_t>{}, kSharedFolder, true},
                    KeptCase{"folderTakesNoNewFile", 0666, std::vector<gid_t>{}, kRootsFolder},
                    KeptCase{"secondName", 0644, std::nullopt, kSharedFolder, false, true}),
    RowName{});

// In a folder that may be written but not listed (a drop box), the folder cannot be opened to be
// flushed: the replacement has still succeeded, and the list shows what it wrote.
TEST_F(SharedDictionary, folderThatCannotBeListed_deleteSucceedsAndShowsTheRest) {
    dir.write("dict.txt", kAbvFile);
    handToUnprivileged(dir.path());
    fs::permissions(dir.path(), fs::perms::owner_write | fs::perms::owner_exec);

    const auto seen = runUnprivileged([&] {
        openDictionary(window, FileSystem::system());
        window.list.select(1);
        const std::string failure = failureOf([&] { deleteSelectedWord(window, FileSystem::system()); });
        return failure + (window.entries() == kAv ? " listed" : " not listed");
    });

    ASSERT_TRUE(seen) << "the child could not drop its rights";
    EXPECT_EQ(*seen, "- listed");
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
}

}  // namespace
