// Add and Delete on real file systems that fail: full, read-only, missing, the wrong kind of file,
// out of descriptors, behind a link. No seam: the real system calls meet the real conditions.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>

#include "SystemConditions.h"
#include "WritingScenarios.h"
#include "commands/Commands.h"
#include "support/MemoryWindowState.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Windows1251.h"

namespace fs = std::filesystem;

namespace {

enum class Command { Add, Delete };

// в, а, б; Add types мир, Delete removes б.
const std::string kBefore = "в\r\nа\r\nб\r\n"_cp1251;
const std::string kAdded = "мир"_cp1251;
const std::string kRemoved = "б"_cp1251;

// One run's world: a folder, the dictionary in it, and whatever conditions hold it, undone in reverse.
struct Stage {
    TempDir dir;
    std::string name = "dict";
    std::string before{kBefore};
    std::string removed{kRemoved};
    // Where the dictionary's bytes live, relative to dir; a link's target for a linked dictionary.
    std::string stored = "dict.txt";
    // Run as a user whom permission bits bind.
    bool unprivileged = false;
    std::optional<int> spareDescriptors;
    // The names expected in dir afterwards, when not just the dictionary file.
    std::optional<std::vector<std::string>> names;
    std::vector<std::unique_ptr<TmpfsMount>> mounts;
    std::vector<std::unique_ptr<Immutable>> locks;

    ~Stage() {
        locks.clear();
        mounts.clear();
    }

    // Mounts a tmpfs at `folder`, puts the dictionary there, and names it; returns a refusal.
    std::string onTmpfs(std::size_t bytes) {
        mounts.push_back(std::make_unique<TmpfsMount>(dir.path() / "fs", bytes));
        name = "fs/dict";
        stored = "fs/dict.txt";
        names = std::vector<std::string>{"fs"};
        return mounts.back()->refusal();
    }

    std::string lock(const fs::path& path) {
        locks.push_back(std::make_unique<Immutable>(path));
        return locks.back()->refusal();
    }
};

// The members stand in the order that the table's rows read, not the order that packs them best.
struct Condition {  // NOLINT(clang-analyzer-optin.performance.Padding)
    std::string_view name;
    Command command;
    // Makes the dictionary and the condition before the user opens it; returns why it cannot be made.
    std::string (*arrange)(Stage& stage);
    // Spoils what the user opened, between opening and the command; returns why it cannot be done.
    std::string (*spoil)(Stage& stage);
    // The failure text shown; none when the command ends without one.
    std::optional<std::string_view> failure;
    // Whether the dictionary then holds the command's new content rather than its old.
    bool changes;
};

void PrintTo(const Condition& condition, std::ostream* out) { *out << condition.name; }

std::string nothing(Stage&) { return {}; }

std::string writeDictionary(Stage& stage) {
    stage.dir.write(stage.stored, stage.before);
    return {};
}

// Fills the tmpfs to its last page, with the dictionary ending exactly on a page boundary so that
// a single appended byte needs a page that is not there.
std::string fullTmpfs(Stage& stage) {
    if (std::string refusal = stage.onTmpfs(std::size_t{64} * 1024); !refusal.empty()) return refusal;
    stage.before.clear();
    while (stage.before.size() < 4096 - 6) stage.before += "абвгдежз\r\n"_cp1251;
    stage.before += "бвгд\r\n"_cp1251;
    stage.removed = "бвгд"_cp1251;
    writeDictionary(stage);
    stage.mounts.back()->fill();
    return {};
}

std::string tmpfs(Stage& stage) {
    if (std::string refusal = stage.onTmpfs(std::size_t{64} * 1024); !refusal.empty()) return refusal;
    return writeDictionary(stage);
}

std::string remountReadOnly(Stage& stage) { return stage.mounts.back()->remountReadOnly(); }

std::string readOnlyFile(Stage& stage) {
    writeDictionary(stage);
    handToUnprivileged(stage.dir.path());
    fs::permissions(stage.dir.file(stage.stored),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    stage.unprivileged = true;
    return {};
}

std::string readOnlyFolder(Stage& stage) {
    writeDictionary(stage);
    fs::permissions(stage.dir.file(stage.stored), fs::perms::all);
    handToUnprivileged(stage.dir.path());
    fs::permissions(stage.dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    stage.unprivileged = true;
    return {};
}

std::string lockFile(Stage& stage) { return stage.lock(stage.dir.file(stage.stored)); }

std::string lockFolder(Stage& stage) { return stage.lock(stage.dir.path()); }

std::string inFolder(Stage& stage) {
    fs::create_directory(stage.dir.path() / "sub");
    stage.name = "sub/dict";
    stage.stored = "sub/dict.txt";
    stage.names = std::vector<std::string>{};
    return writeDictionary(stage);
}

std::string removeFolder(Stage& stage) {
    fs::remove_all(stage.dir.path() / "sub");
    return {};
}

std::string replaceWithFolder(Stage& stage) {
    fs::remove(stage.dir.file("dict.txt"));
    fs::create_directory(stage.dir.file("dict.txt"));
    return {};
}

std::string replaceWithFifo(Stage& stage) {
    fs::remove(stage.dir.file("dict.txt"));
    if (mkfifo(stage.dir.file("dict.txt").c_str(), 0666) != 0) return "mkfifo failed";
    return {};
}

std::string noDescriptor(Stage& stage) {
    stage.spareDescriptors = 0;
    return writeDictionary(stage);
}

std::string oneDescriptor(Stage& stage) {
    stage.spareDescriptors = 1;
    return writeDictionary(stage);
}

std::string threeDescriptors(Stage& stage) {
    stage.spareDescriptors = 3;
    return writeDictionary(stage);
}

std::string linked(Stage& stage) {
    fs::create_directory(stage.dir.path() / "store");
    stage.stored = "store/words.txt";
    writeDictionary(stage);
    fs::create_symlink("store/words.txt", stage.dir.file("dict.txt"));
    stage.names = std::vector<std::string>{"dict.txt", "store"};
    return {};
}

const Condition kConditions[] = {
    {"fullTmpfs_add", Command::Add, fullTmpfs, nothing, "Disk full", false},
    {"fullTmpfs_delete", Command::Delete, fullTmpfs, nothing, "Disk full", false},
    {"readOnlyTmpfs_add", Command::Add, tmpfs, remountReadOnly, "File access denied", false},
    {"readOnlyTmpfs_delete", Command::Delete, tmpfs, remountReadOnly, "File access denied", false},
    {"readOnlyFile_add", Command::Add, readOnlyFile, nothing, "File access denied", false},
    {"readOnlyFile_delete", Command::Delete, readOnlyFile, nothing, "File access denied", false},
    // Appending needs only the file to be writable; a folder that takes no new file has the file
    // written over in place.
    {"readOnlyFolder_add", Command::Add, readOnlyFolder, nothing, std::nullopt, true},
    {"readOnlyFolder_delete", Command::Delete, readOnlyFolder, nothing, std::nullopt, true},
    {"immutableFile_add", Command::Add, writeDictionary, lockFile, "File access denied", false},
    {"immutableFile_delete", Command::Delete, writeDictionary, lockFile, "File access denied", false},
    {"immutableFolder_add", Command::Add, writeDictionary, lockFolder, std::nullopt, true},
    // A folder that takes no new file: the dictionary is written over in place.
    {"immutableFolder_delete", Command::Delete, writeDictionary, lockFolder, std::nullopt, true},
    {"missingFolder_add", Command::Add, inFolder, removeFolder, std::nullopt, false},
    {"missingFolder_delete", Command::Delete, inFolder, removeFolder, "Invalid filename", false},
    {"folderAsFile_add", Command::Add, writeDictionary, replaceWithFolder, std::nullopt, false},
    {"folderAsFile_delete", Command::Delete, writeDictionary, replaceWithFolder, "File access denied", false},
    {"fifoAsFile_add", Command::Add, writeDictionary, replaceWithFifo, std::nullopt, false},
    {"fifoAsFile_delete", Command::Delete, writeDictionary, replaceWithFifo, "File access denied", false},
    {"noDescriptorLeft_add", Command::Add, noDescriptor, nothing, std::nullopt, false},
    {"noDescriptorLeft_delete", Command::Delete, noDescriptor, nothing, "Too many open files", false},
    // Add needs one descriptor; Delete holds the replaced file, its folder and the new file at once.
    {"oneDescriptorLeft_add", Command::Add, oneDescriptor, nothing, std::nullopt, true},
    {"oneDescriptorLeft_delete", Command::Delete, oneDescriptor, nothing, "Too many open files", false},
    {"threeDescriptorsLeft_delete", Command::Delete, threeDescriptors, nothing, std::nullopt, true},
    {"symbolicLink_add", Command::Add, linked, nothing, std::nullopt, true},
    {"symbolicLink_delete", Command::Delete, linked, nothing, std::nullopt, true},
};

std::string newContent(const Stage& stage, Command command) {
    if (command == Command::Add) return referenceAppended(stage.before, kAdded);
    std::vector<std::string> words = referenceListed(stage.before);
    words.erase(std::find(words.begin(), words.end(), stage.removed));
    std::string content;
    for (const std::string& word : words) content += word + "\r\n";
    return content;
}

// The failure text, or "-" when there was none, then each warning on its own line.
std::string runCommand(Command command, MemoryWindowState& window) {
    std::string report = raisedBy([&] {
                             if (command == Command::Add) {
                                 addWord(window, FileSystem::system());
                             } else {
                                 deleteSelectedWord(window, FileSystem::system());
                             }
                         }).value_or("-");
    for (const std::string& warning : window.warnings) report += "\n" + warning;
    return report;
}

class RealConditions : public ::testing::TestWithParam<Condition> {};

TEST_P(RealConditions, fileKeepsOldOrGetsNewContent) {
    const Condition& condition = GetParam();
    Stage stage;
    CurrentFolder here(stage.dir.path());
    if (std::string refusal = condition.arrange(stage); !refusal.empty()) GTEST_SKIP() << refusal;

    MemoryWindowState window;
    window.name = stage.name;
    openDictionary(window, FileSystem::system());
    ASSERT_EQ(window.entries(), referenceListed(stage.before));
    if (condition.command == Command::Delete) {
        window.typed = stage.removed;
        findWord(window);
        ASSERT_TRUE(window.list.selected());
    }
    window.typed = std::string(kAdded);
    window.warnings.clear();
    const std::string after = newContent(stage, condition.command);
    if (std::string refusal = condition.spoil(stage); !refusal.empty()) GTEST_SKIP() << refusal;
    const auto spoiled = fs::symlink_status(stage.dir.file(stage.stored)).type();

    std::optional<std::string> report;
    if (stage.unprivileged) {
        // A user of their own, with a cache folder of their own.
        TempDir cache;
        handToUnprivileged(cache.path());
        report = runUnprivileged([&] {
            ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
            return runCommand(condition.command, window);
        });
        ASSERT_TRUE(report) << "the unprivileged child could not run";
    } else if (stage.spareDescriptors) {
        FileLimit limit(*stage.spareDescriptors);
        report = runCommand(condition.command, window);
    } else {
        report = runCommand(condition.command, window);
    }

    EXPECT_EQ(*report, condition.failure ? std::string(*condition.failure) : "-");
    if (spoiled == fs::file_type::regular) {
        EXPECT_EQ(stage.dir.read(stage.stored), condition.changes ? after : stage.before);
    } else {
        EXPECT_EQ(fs::symlink_status(stage.dir.file(stage.stored)).type(), spoiled)
            << "the spoiled file was replaced";
    }
    std::vector<std::string> names = stage.names.value_or(std::vector<std::string>{"dict.txt"});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(stage.dir.names(), names) << "a temporary file is left";
    const fs::path folder = fs::path(stage.dir.file(stage.stored)).parent_path();
    if (fs::exists(folder) && folder != stage.dir.path()) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_TRUE(entry.path().filename() == fs::path(stage.stored).filename() ||
                        entry.path().filename() == "filler")
                << "a temporary file is left: " << entry.path();
        }
    }
    if (condition.arrange == linked) {
        EXPECT_TRUE(fs::is_symlink(stage.dir.file("dict.txt"))) << "the link was replaced, not its target";
    }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, RealConditions, ::testing::ValuesIn(kConditions), RowName{});

}  // namespace
