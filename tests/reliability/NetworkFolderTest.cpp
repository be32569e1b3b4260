// Two machines on one network folder: processes of the program on two sshfs mounts of one folder,
// the commands racing on one dictionary. No word that an Add reported is lost, no word that a Delete
// reported is back, no line is cut or doubled; a Delete that loses a race waits for the other machine
// and is refused at most once, showing the file, and never says that a file that exists is not found.
// A lock file that its holder left behind is taken over, and the user told; one whose holder lives is
// waited for.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SharedDictionary.h"
#include "commands/Warnings.h"
#include "files/FileProgress.h"
#include "files/IoError.h"
#include "support/FaultyFileSystem.h"
#include "support/LockFileText.h"
#include "support/NetworkMounts.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string linesOf(const std::vector<std::string>& words) {
    std::string bytes;
    for (const std::string& word : words) bytes += word + "\r\n";
    return bytes;
}

// What one machine's user saw of a command: the error box's text ("-" for none) and every warning.
struct Outcome {
    std::string failure = "-";
    std::vector<std::string> warnings;

    [[nodiscard]] bool clean() const { return failure == "-" && warnings.empty(); }
    [[nodiscard]] bool refusedAndReloaded() const {
        return failure == "-" && warnings == std::vector<std::string>{std::string(warning::kListReloaded)};
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << "failure: " << outcome.failure;
    for (const std::string& text : outcome.warnings) out << "; warning: " << text;
    return out;
}

// Runs `command` on `window` and gives what its user saw.
Outcome outcomeOf(MemoryWindowState& window, void (*command)(WindowState&, FileSystem&)) {
    window.warnings.clear();
    Outcome outcome;
    outcome.failure = failureOf([&] { command(window, FileSystem::system()); });
    outcome.warnings = window.warnings;
    return outcome;
}

// An outcome passed from a child process to the test through a file: the failure, then one warning a
// line.
void save(const Outcome& outcome, const fs::path& file) {
    std::ofstream out(file);
    out << outcome.failure << '\n';
    for (const std::string& text : outcome.warnings) out << text << '\n';
}

Outcome load(const fs::path& file) {
    std::ifstream in(file);
    Outcome outcome;
    if (!std::getline(in, outcome.failure)) outcome.failure = "the child reported nothing";
    for (std::string text; std::getline(in, text);) outcome.warnings.push_back(text);
    return outcome;
}

// The window of one machine's user on the dictionary `dictionary`, with `word` typed.
struct MachineWindow : MemoryWindowState {
    explicit MachineWindow(const std::string& dictionary, const std::string& word = "") {
        name = dictionary;
        typed = word;
    }
};

// Opens the dictionary in `window` as the user on the machine that mounts `mount` does, and selects
// `word`.
void openAndSelect(MemoryWindowState& window, const fs::path& mount, const std::string& word) {
    const CurrentFolder there(mount);
    openDictionary(window, FileSystem::system());
    const std::vector<std::string> listed = window.entries();
    const auto found = std::find(listed.begin(), listed.end(), word);
    ASSERT_NE(found, listed.end()) << "the list does not hold the word to delete";
    window.list.select(static_cast<std::size_t>(found - listed.begin()));
}

// The words a dictionary holds before a race, in Windows-1251.
std::vector<std::string> ownWords(int count) {
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) words.push_back("слово"_cp1251 + std::to_string(10 + i));
    return words;
}

// Whole seconds since `started`, for the figures a test prints.
long long secondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
        .count();
}

class NetworkFolder : public testing::Test {
  protected:
    // Writes `words` on the server as the dictionary of round `round`, one of its own so that no
    // round meets what a mount kept of another; gives its name.
    std::string dictionaryOfRound(int round, const std::vector<std::string>& words) const {
        std::string name = "d" + std::to_string(round);
        writeFile(mounts.served() / (name + ".txt"), linesOf(words));
        return name;
    }

    void SetUp() override {
        if (!mounts.refusal().empty()) GTEST_SKIP() << mounts.refusal();
    }

    // Runs `command` on each machine's mount in a child of its own, the two started at once; gives
    // what each machine's user saw.
    std::vector<Outcome> race(const std::function<Outcome()>& first, const std::function<Outcome()>& second) {
        const std::vector<std::pair<fs::path, std::function<Outcome()>>> machines = {
            {mounts.firstMachine(), first}, {mounts.secondMachine(), second}};
        Children children;
        for (std::size_t i = 0; i < machines.size(); ++i) {
            const fs::path report = log.path() / std::to_string(i);
            fs::remove(report);
            children.add([&machine = machines[i], report] {
                fs::current_path(machine.first);
                save(machine.second(), report);
                return 0;
            });
        }
        EXPECT_TRUE(children.succeeded()) << "a child died or raised what no user would see";
        return {load(log.path() / "0"), load(log.path() / "1")};
    }

    // Runs `command` once on the second machine, in a child whose current folder is its mount.
    Outcome onSecondMachine(const std::function<Outcome()>& command) {
        return race([] { return Outcome{}; }, command)[1];
    }

    // The dictionary's lines as the server holds them, each with how often it is there.
    std::map<std::string, int> linesServed(const std::string& file) const {
        std::map<std::string, int> lines;
        for (const std::string& word : referenceWords(contentOf(mounts.served() / file))) ++lines[word];
        return lines;
    }

    NetworkMounts mounts{NetworkMounts::Client::sshfs};
    // The children's reports, on a local folder.
    TempDir log;
};

// What the lines of a dictionary must be after a race: each word once, and no other line.
std::map<std::string, int> once(const std::set<std::string>& words) {
    std::map<std::string, int> lines;
    for (const std::string& word : words) lines[word] = 1;
    return lines;
}

// One machine deletes a word of its list while the other adds a new word, each round on a dictionary
// of its own: the word the Add reported is there, the word the Delete reported is gone, or the Delete
// was refused with the file shown.
TEST_F(NetworkFolder, deleteRacingAdd_losesNothingAndUndoesNothing) {
    constexpr int kRounds = 20;
    const std::vector<std::string> words = ownWords(10);
    int lost = 0, undone = 0, refused = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = dictionaryOfRound(round, words);
        const std::string& deleted = words[static_cast<std::size_t>(round) % words.size()];
        const std::string added = "w" + std::to_string(round);
        MachineWindow deleting(name);
        openAndSelect(deleting, mounts.firstMachine(), deleted);

        const std::vector<Outcome> seen = race([&] { return outcomeOf(deleting, deleteSelectedWord); },
                                               [&] {
                                                   MachineWindow adding(name, added);
                                                   return outcomeOf(adding, addWord);
                                               });

        EXPECT_TRUE(seen[0].clean() || seen[0].refusedAndReloaded()) << "Delete: " << seen[0];
        EXPECT_TRUE(seen[1].clean()) << "Add: " << seen[1];
        std::set<std::string> expected(words.begin(), words.end());
        if (seen[0].clean()) expected.erase(deleted);
        if (seen[1].clean()) expected.insert(added);
        const std::map<std::string, int> served = linesServed(name + ".txt");
        EXPECT_EQ(served, once(expected));
        lost += seen[1].clean() && !served.contains(added) ? 1 : 0;
        undone += seen[0].clean() && served.contains(deleted) ? 1 : 0;
        refused += seen[0].refusedAndReloaded() ? 1 : 0;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(undone, 0);
    std::cout << "sshfs, Delete on one machine while the other Adds, " << kRounds << " rounds: " << lost
              << " lost, " << undone << " undone, " << refused << " Deletes refused, "
              << secondsSince(started) << " s\n";
}

// Each machine deletes another word of the same list at once: the first Delete writes, the other
// waits for it and is refused, showing the file; no Delete that reported its word gone finds it back.
TEST_F(NetworkFolder, deleteRacingDelete_undoesNothingAndRefusesAtMostOnce) {
    constexpr int kRounds = 20;
    const std::vector<std::string> words = ownWords(10);
    int undone = 0, refused = 0, notFound = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = dictionaryOfRound(round, words);
        const std::string& firstWord = words[static_cast<std::size_t>(round) % words.size()];
        const std::string& secondWord = words[static_cast<std::size_t>(round + 1) % words.size()];
        MachineWindow first(name);
        MachineWindow second(name);
        openAndSelect(first, mounts.firstMachine(), firstWord);
        openAndSelect(second, mounts.secondMachine(), secondWord);

        const std::vector<Outcome> seen = race([&] { return outcomeOf(first, deleteSelectedWord); },
                                               [&] { return outcomeOf(second, deleteSelectedWord); });

        std::set<std::string> expected(words.begin(), words.end());
        for (const Outcome& outcome : seen) {
            EXPECT_TRUE(outcome.clean() || outcome.refusedAndReloaded()) << outcome;
            notFound += outcome.failure == "File not found" ? 1 : 0;
            refused += outcome.refusedAndReloaded() ? 1 : 0;
        }
        EXPECT_FALSE(seen[0].refusedAndReloaded() && seen[1].refusedAndReloaded()) << "both were refused";
        if (seen[0].clean()) expected.erase(firstWord);
        if (seen[1].clean()) expected.erase(secondWord);
        const std::map<std::string, int> served = linesServed(name + ".txt");
        EXPECT_EQ(served, once(expected));
        undone += seen[0].clean() && served.contains(firstWord) ? 1 : 0;
        undone += seen[1].clean() && served.contains(secondWord) ? 1 : 0;
    }
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(notFound, 0);
    std::cout << "sshfs, two Deletes at once, " << kRounds << " rounds: " << undone << " undone, " << refused
              << " refused, " << notFound << " told \"File not found.\", " << secondsSince(started) << " s\n";
}

// Both machines add words at once, each its own and the same shared ones in the same order: every
// word is in the file once, each shared one reported added by one machine and present to the other.
TEST_F(NetworkFolder, addsAtOnce_loseDoubleAndCutNothing) {
    constexpr int kWords = 40;
    writeFile(mounts.served() / "dict.txt", kAbvFile);
    const auto addAll = [](const std::string& own) {
        Outcome all;
        for (int i = 0; i < kWords; ++i) {
            for (const std::string& word : {own + std::to_string(i), "s" + std::to_string(i)}) {
                MachineWindow window("dict", word);
                const Outcome outcome = outcomeOf(window, addWord);
                const bool present =
                    outcome.failure == "-" &&
                    outcome.warnings == std::vector<std::string>{std::string(warning::kWordPresent)};
                // The words that the user was told were added, and whatever else the user was told.
                if (outcome.clean()) all.warnings.push_back("added " + word);
                if (!outcome.clean() && !present)
                    all.warnings.push_back("unexpected " + word + ": " + outcome.failure);
            }
        }
        return all;
    };
    const auto started = std::chrono::steady_clock::now();

    const std::vector<Outcome> seen = race([&] { return addAll("a"); }, [&] { return addAll("b"); });

    const std::vector<std::string> before = referenceWords(kAbvFile);
    std::set<std::string> expected(before.begin(), before.end());
    std::map<std::string, int> reported;
    int unexpected = 0;
    for (const Outcome& outcome : seen) {
        for (const std::string& told : outcome.warnings) {
            if (told.starts_with("added ")) ++reported[told.substr(6)];
            if (told.starts_with("unexpected ")) {
                ++unexpected;
                ADD_FAILURE() << told;
            }
        }
    }
    for (int i = 0; i < kWords; ++i) {
        for (const char* prefix : {"a", "b", "s"}) expected.insert(prefix + std::to_string(i));
    }
    const std::map<std::string, int> served = linesServed("dict.txt");
    int lost = 0, doubled = 0, cut = 0;
    for (const auto& [word, times] : reported) {
        EXPECT_EQ(times, 1) << word << " reported added by both machines";
        lost += served.contains(word) ? 0 : 1;
    }
    for (const auto& [line, times] : served) {
        doubled += times > 1 ? times - 1 : 0;
        cut += expected.contains(line) ? 0 : 1;
    }
    EXPECT_EQ(served, once(expected));
    EXPECT_EQ(lost, 0);
    std::cout << "sshfs, " << 2 * kWords << " x 2 Adds at once: " << lost << " lost, " << doubled
              << " doubled, " << cut << " corrupt lines, " << unexpected << " failures or other warnings, "
              << secondsSince(started) << " s\n";
}

// What the other machine does to the dictionary between this machine's Open and its Delete.
struct Meanwhile {
    const char* name;
    Outcome (*change)();
};

void PrintTo(const Meanwhile& row, std::ostream* out) { *out << row.name; }

class DeleteAfterTheOtherMachine : public NetworkFolder, public testing::WithParamInterface<Meanwhile> {};

// The Delete after the other machine's change is refused once, showing the file as it is now; the
// Delete after that writes. An edit of the same size within the same second is told by the content.
TEST_P(DeleteAfterTheOtherMachine, isRefusedOnceShowingTheFile) {
    writeFile(mounts.served() / "dict.txt", kAbvFile);
    MachineWindow window("dict");
    openAndSelect(window, mounts.firstMachine(), "б"_cp1251);
    ASSERT_EQ(onSecondMachine(GetParam().change).failure, "-");
    const std::string changed = contentOf(mounts.served() / "dict.txt");
    const CurrentFolder there(mounts.firstMachine());

    const Outcome refused = outcomeOf(window, deleteSelectedWord);

    EXPECT_TRUE(refused.refusedAndReloaded()) << refused;
    EXPECT_EQ(contentOf(mounts.served() / "dict.txt"), changed);
    EXPECT_EQ(window.entries(), referenceListed(changed)) << "the list does not show the file";
    const std::vector<std::string> listed = window.entries();
    const auto word = std::find(listed.begin(), listed.end(), "б"_cp1251);
    ASSERT_NE(word, listed.end());
    window.list.select(static_cast<std::size_t>(word - listed.begin()));

    const Outcome written = outcomeOf(window, deleteSelectedWord);

    EXPECT_TRUE(written.clean()) << written;
    std::vector<std::string> kept = referenceListed(changed);
    kept.erase(std::find(kept.begin(), kept.end(), "б"_cp1251));
    EXPECT_EQ(contentOf(mounts.served() / "dict.txt"), linesOf(kept));
}

INSTANTIATE_TEST_SUITE_P(NetworkFolder, DeleteAfterTheOtherMachine,
                         testing::Values(Meanwhile{"addedAWord",
                                                   [] {
                                                       MachineWindow window("dict", "w");
                                                       return outcomeOf(window, addWord);
                                                   }},
                                         Meanwhile{"deletedAWord",
                                                   [] {
                                                       MachineWindow window("dict");
                                                       openDictionary(window, FileSystem::system());
                                                       window.list.select(2);
                                                       return outcomeOf(window, deleteSelectedWord);
                                                   }},
                                         Meanwhile{"editedAWordOfTheSameLength",
                                                   [] {
                                                       writeFile("dict.txt", "а\r\nб\r\nг\r\n"_cp1251);
                                                       return Outcome{};
                                                   }}),
                         RowName{});

std::string otherHost() { return "elsewhere"; }
std::string otherBoot() { return "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"; }
pid_t otherProcess() { return 4242; }
// The test runner, which runs as long as the test does.
pid_t runningProcess() { return ::getppid(); }

// A lock file that another holder made beside the dictionary, and what becomes of it.
struct LeftLock {
    const char* name;
    std::string (*host)();
    std::string (*boot)();
    pid_t (*pid)();
    // Whether its holder touches it while the command waits, as a holder that is alive does.
    bool touched;
    // Whether the command takes it over, else it gives up waiting; and how long it waits at least.
    bool takenOver;
    std::chrono::seconds wait;
};

void PrintTo(const LeftLock& row, std::ostream* out) { *out << row.name; }

const LeftLock kLeftLocks[] = {
    {"goneProcessOfThisMachine", thisHost, thisBoot, goneProcess, false, true, std::chrono::seconds(0)},
    // Nobody seen to touch it for a minute.
    {"otherMachineNobodyTouches", otherHost, otherBoot, otherProcess, false, true, std::chrono::seconds(60)},
    // As long as a lock file let go of can look taken through the mount.
    {"runningProcessOfThisMachine", thisHost, thisBoot, runningProcess, false, false,
     std::chrono::seconds(15)},
    {"otherMachineTouchingIt", otherHost, otherBoot, otherProcess, true, false, std::chrono::seconds(15)},
};

using LeftLockRow = std::tuple<LeftLock, WritingCase>;

class LockFileLeft : public NetworkFolder, public testing::WithParamInterface<LeftLockRow> {
  protected:
    const LeftLock& left() const { return std::get<0>(GetParam()); }
    const WritingCase& command() const { return std::get<1>(GetParam()); }
};

// A lock file whose holder is gone is taken over, the user told whose it was, and the command does
// its work and removes it; one whose holder may still be writing is waited for, the user told who
// holds it, until the command gives up with nothing changed and the lock file left to its holder.
// The command's clock moves only when it sleeps, so the wait is measured, not waited; the holder
// that touches its lock file moves its time by a second at each touch, as the mount shows whole
// seconds.
TEST_P(LockFileLeft, isTakenOverWhenItsHolderIsGoneElseWaitedFor) {
    writeFile(mounts.served() / "dict.txt", kAbvFile);
    const fs::path lock = mounts.served() / ".dict.txt.trovelin-lock";
    const pid_t pid = left().pid();
    const std::string held = lockFileText(left().host(), left().boot(), pid);
    writeFile(lock, held);
    Children holder;
    if (left().touched) {
        holder.add([&lock] {
            for (auto touched = fs::last_write_time(lock);; touched += std::chrono::seconds(1)) {
                fs::last_write_time(lock, touched);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return 0;
        });
        holder.start();
    }
    MachineWindow window("dict", "w");
    openAndSelect(window, mounts.firstMachine(), "б"_cp1251);
    const CurrentFolder there(mounts.firstMachine());
    FaultyFileSystem fileSystem;
    fileSystem.stopClock();

    const std::string failure = failureOf([&] { command().run(window, fileSystem); });

    EXPECT_GE(fileSystem.slept(), left().wait);
    if (left().takenOver) {
        EXPECT_EQ(failure, "-");
        EXPECT_EQ(window.warnings, std::vector<std::string>{warning::lockTakenOverFrom(left().host(), pid)});
        EXPECT_EQ(contentOf(mounts.served() / "dict.txt"), command().after);
        EXPECT_FALSE(fs::exists(lock)) << "the lock file taken over was left";
    } else {
        EXPECT_EQ(failure, "File is in use by another program");
        EXPECT_EQ(window.progressed.heldBy, (LockHolder{left().host(), pid}))
            << "the wait does not name the holder";
        EXPECT_EQ(contentOf(mounts.served() / "dict.txt"), kAbvFile);
        EXPECT_EQ(contentOf(lock), held) << "another's lock file was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(NetworkFolder, LockFileLeft,
                         testing::Combine(testing::ValuesIn(kLeftLocks), testing::Values(kDeleting, kAdding)),
                         [](const testing::TestParamInfo<LeftLockRow>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// What a command told the user, as one text: the failure's and the warnings'.
std::string toldBy(const Outcome& outcome) {
    std::string told = outcome.failure == "-" ? "" : outcome.failure;
    for (const std::string& text : outcome.warnings) told += text;
    return told;
}

// A folder whose client cannot keep two writers apart (its O_EXCL does not exclude, its appends are
// lost): Open and Find work, Add and Delete refuse with the program's own text, which says what to do
// instead, and change no file.
TEST(FolderThatCannotKeepWritersApart, refusesAddAndDeleteButOpensAndFinds) {
    const NetworkMounts mounts(NetworkMounts::Client::smbnetfs);
    if (!mounts.refusal().empty()) GTEST_SKIP() << mounts.refusal();
    writeFile(mounts.served() / "dict.txt", kAbvFile);
    MachineWindow window("dict", "б"_cp1251);
    const CurrentFolder there(mounts.firstMachine());

    openDictionary(window, FileSystem::system());
    findWord(window);

    EXPECT_EQ(window.entries(), referenceListed(kAbvFile));
    EXPECT_EQ(window.list.selected(), std::optional<std::size_t>(1));
    window.typed = "w";
    const Outcome added = outcomeOf(window, addWord);
    const Outcome deleted = outcomeOf(window, deleteSelectedWord);

    const std::string refusal = IoError(IoError::UnguardedFolder).text();
    EXPECT_EQ(toldBy(added), refusal) << "Add: " << added;
    EXPECT_EQ(toldBy(deleted), refusal) << "Delete: " << deleted;
    EXPECT_EQ(contentOf(mounts.served() / "dict.txt"), kAbvFile);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mounts.served()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"dict.txt"}) << "a file was left beside the dictionary";
}

}  // namespace
