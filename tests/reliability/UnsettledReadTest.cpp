// Open of a dictionary of a million words while another process keeps changing it: one that renames
// a new version over it again and again, as an editor saving in a loop would, and one that appends a
// word every two milliseconds. Open lists one version whole, or fails with the changed-file text,
// listing the words it read as no file's copy; a Delete after such a failure shows the file when it
// settled, or fails with the same text, and never writes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LargeDictionary.h"
#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "support/BackgroundProcess.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kWords = 1'000'000;
const std::string kChanged = "File was changed by another program";

// The versions that the other process writes: the dictionary, and the dictionary with one word more.
struct Versions {
    std::string first = randomDictionary(kWords, 20260301);
    std::vector<std::string> listedFirst = referenceListed(first);
    std::string second = first + "x\r\n";
};

// Whether `list` holds exactly `words`, in order, after the `front` words it holds first.
bool holds(const WordList& list, const std::vector<std::string>& front,
           const std::vector<std::string>& words) {
    if (list.count() != front.size() + words.size()) return false;
    for (std::size_t i = 0; i < front.size(); ++i) {
        if (list.at(i) != front[i]) return false;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (list.at(front.size() + i) != words[i]) return false;
    }
    return true;
}

// The words appended as x0, x1, ..., the first `count` of them, in list order.
std::vector<std::string> appendedWords(std::size_t count) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) words.push_back("x" + std::to_string(i));
    std::sort(words.begin(), words.end(), referenceLess);
    return words;
}

void writeWhole(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

// Saves the two versions in turn, each as a new file renamed over the dictionary.
void renameVersionsOver(const Versions& versions, const std::function<void()>& ready) {
    for (bool first = false;; first = !first) {
        writeWhole(".dict.txt.saved", first ? versions.first : versions.second);
        std::rename(".dict.txt.saved", "dict.txt");
        ready();
    }
}

// Appends x0, x1, ... to the dictionary, a line every two milliseconds.
void appendEveryTwoMilliseconds(const Versions&, const std::function<void()>& ready) {
    const int fd = ::open("dict.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    ready();
    for (int i = 0;; ++i) {
        const std::string line = "x" + std::to_string(i) + "\r\n";
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
        std::this_thread::sleep_for(2ms);
    }
}

bool renamedVersionListed(const WordList& list, const Versions& versions) {
    return holds(list, {}, versions.listedFirst) || holds(list, {"x"}, versions.listedFirst);
}

// A version as it stood after some appends: the dictionary and the first lines appended to it.
bool appendedVersionListed(const WordList& list, const Versions& versions) {
    if (list.count() < kWords) return false;
    return holds(list, appendedWords(list.count() - kWords), versions.listedFirst);
}

struct Rewriter {
    const char* name;
    void (*rewrite)(const Versions& versions, const std::function<void()>& ready);
    // Whether the list holds one version's words, whole.
    bool (*listsOneVersion)(const WordList& list, const Versions& versions);
};

void PrintTo(const Rewriter& row, std::ostream* out) { *out << row.name; }

// Counts the calls that change a file or a folder. Reads pass straight to the system: they come from
// several threads at once, which the journal of calls cannot take.
class WritingCalls final : public FaultyFileSystem {
  public:
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return FileSystem::system().pread(fd, buffer, size, offset);
    }

    [[nodiscard]] int count() const {
        int writing = 0;
        for (const Call call : {Call::Write, Call::Pwrite, Call::Ftruncate, Call::Fchmod, Call::Fchown,
                                Call::Fsetxattr, Call::Linkat, Call::Renameat, Call::Unlinkat, Call::Mkdir}) {
            writing += calls(call);
        }
        return writing;
    }
};

class UnsettledRead : public testing::TestWithParam<Rewriter>, protected DictionaryFolder {};

TEST_P(UnsettledRead, openListsOneVersionOrFails_andDeleteNeverWrites) {
    const Rewriter& row = GetParam();
    const Versions versions;
    dir.write("dict.txt", versions.first);
    BackgroundProcess rewriter([&](const std::function<void()>& ready) { row.rewrite(versions, ready); });
    ASSERT_TRUE(rewriter.isReady());

    WritingCalls opening;

    const std::optional<std::string> opened = raisedBy([&] { openDictionary(window, opening); });

    if (opened) {
        EXPECT_EQ(*opened, kChanged);
        EXPECT_EQ(window.origin.file(), std::nullopt) << "a read that never settled counts as the file's";
    } else {
        EXPECT_NE(window.origin.file(), std::nullopt);
    }
    EXPECT_TRUE(row.listsOneVersion(window.list, versions)) << "the list is no version of the file";
    if (window.list.count() > 0) window.list.select(0);
    window.warnings.clear();
    WritingCalls deleting;

    const std::optional<std::string> deleted = raisedBy([&] { deleteSelectedWord(window, deleting); });

    // After an Open that listed a version whole, the Delete may go ahead, and then meets the change;
    // after one that failed, the list is no file's copy, and the Delete only shows the file where it
    // settles, or fails to read it.
    if (deleted) {
        EXPECT_EQ(*deleted, kChanged);
    }
    if (opened) {
        EXPECT_EQ(window.warnings, deleted ? std::vector<std::string>{}
                                           : std::vector<std::string>{std::string(warning::kListReloaded)});
        EXPECT_TRUE(row.listsOneVersion(window.list, versions)) << "the list is no version of the file";
        EXPECT_EQ(deleting.count(), 0) << "a Delete wrote a list that was no copy of the file";
    }
    EXPECT_TRUE(rewriter.stop()) << "the other process stopped changing the file";
    std::cout << "read while " << row.name << ": Open "
              << (opened ? "failed with the changed-file text" : "listed one version whole")
              << ", the Delete " << (deleted ? "failed with the changed-file text" : "showed the file")
              << "\n";
}

INSTANTIATE_TEST_SUITE_P(Open, UnsettledRead,
                         testing::Values(Rewriter{"renamedOverAgainAndAgain", renameVersionsOver,
                                                  renamedVersionListed},
                                         Rewriter{"appendedToEveryTwoMilliseconds",
                                                  appendEveryTwoMilliseconds, appendedVersionListed}),
                         RowName{});

}  // namespace
