// Several processes of the program writing one dictionary at once, forked children that start
// together: each word an Add reported stays, and a failed append takes back only its own bytes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SharedDictionary.h"
#include "support/FaultyFileSystem.h"
#include "support/ReferenceReader.h"
#include "support/TempDir.h"
#include "support/Windows1251.h"

namespace {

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
    for (int i = 0; i < 40; ++i) own += "я"_cp1251 + std::to_string(i) + "\r\n";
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

}  // namespace
