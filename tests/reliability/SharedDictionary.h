#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "support/DictionaryFolder.h"
#include "support/RaisedBy.h"
#include "support/Windows1251.h"

// One dictionary used by several processes of the program at once, and by other programs and users:
// what the tests of that share.

inline const std::string kAbvFile = "а\r\nб\r\nв\r\n"_cp1251;
inline const std::string kAvFile = "а\r\nв\r\n"_cp1251;
inline const std::vector<std::string> kAv = {"а"_cp1251, "в"_cp1251};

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
inline std::string failureOf(const std::function<void()>& command) { return raisedBy(command).value_or("-"); }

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
inline bool addAsAnotherWindow(const std::string& word) {
    MemoryWindowState other;
    other.name = "dict";
    other.typed = word;
    addWord(other, FileSystem::system());
    return other.warnings.empty();
}

// A command run through a given file system, and the file it leaves after а б в with б selected and
// "w" typed.
struct WritingCase {
    const char* name;
    void (*run)(WindowState& window, FileSystem& fileSystem);
    std::string after;
};

inline void PrintTo(const WritingCase& row, std::ostream* out) { *out << row.name; }

inline const WritingCase kDeleting{"delete", deleteSelectedWord, kAvFile};
inline const WritingCase kAdding{"add", addWord, kAbvFile + "w\r\n"};
