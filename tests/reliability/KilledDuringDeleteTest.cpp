// Deletes of a large dictionary ended by real kills at random moments.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SharedDictionary.h"
#include "support/CacheFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"

namespace {

namespace fs = std::filesystem;

// How a Delete writes the dictionary: a new file renamed over it, or the file written over in place
// (it has a second name), after a safety copy in the cache.
struct DeleteWay {
    const char* name;
    bool secondName;
};

void PrintTo(const DeleteWay& row, std::ostream* out) { *out << row.name; }

class KilledDuringDelete : public SharedDictionary, public testing::WithParamInterface<DeleteWay> {};

// Real kills at random moments of Deletes of a large dictionary: no word is lost and nothing is left
// behind. A renamed file is always the old one or the new one, with at most one temporary file beside
// it, which the next Delete removes; a file written over in place is old or new, or cut part-way with
// its safety copy beside it, which the next Open rolls it back from; every name shows the same file.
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
        const bool copyHoldsEveryWord = copies.size() == 1 && copies.front().starts_with(before);
        EXPECT_TRUE(file == before || file == after || (GetParam().secondName && copyHoldsEveryWord))
            << "the file is neither old nor new, and no copy holds the old words";
        // The next Open settles what the kill left: old or new, whole, and no copy beside it.
        MemoryWindowState next;
        next.name = "dict";
        FaultyFileSystem closingAtOnce;
        openDictionary(next, closingAtOnce);
        const std::string settled = dir.read("dict.txt");
        EXPECT_TRUE(settled == before || settled == after) << "the next Open left a mixed file";
        EXPECT_EQ(next.entries(), referenceListed(settled));
        EXPECT_EQ(cache.copies(), std::vector<std::string>{}) << "a safety copy stayed";
        replaced += file == after ? 1 : 0;
        if (GetParam().secondName) {
            EXPECT_EQ(dir.names(), names) << "a file was left beside the dictionary";
            // The file as the next Open settled it; compared whole, as a diff of its lines would take
            // more memory than the machine has.
            EXPECT_TRUE(dir.read("also.txt") == settled) << "the second name shows another file";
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

}  // namespace
