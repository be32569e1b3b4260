// Random sequences of Open, Add, Delete and Find, with the file edited behind the program's back,
// against a real temporary folder; after every step the file, the list, the selection and what the
// user was shown must be exactly what a plain model of the commands says.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/EInOutError.h"
#include "commands/Warnings.h"
#include "files/DictionaryFile.h"
#include "files/LineCursor.h"
#include "support/MemoryWindowState.h"
#include "support/ReferenceReader.h"
#include "support/TempDir.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "model and program disagree: %s\n", what);
    std::abort();
}

// Writes the file as another program would. Its modification time is set to one that no earlier
// version had: a rewrite within one tick of the system clock, of the same size, on a reused inode,
// could not be told from the version read, and the model would not know when that happens.
void editBehindTheBack(const TempDir& dir, const std::string& bytes) {
    static std::time_t edits = 0;
    dir.write("dict.txt", bytes);
    const timespec times[2] = {{1'000'000 + ++edits, 0}, {1'000'000 + edits, 0}};
    require(utimensat(AT_FDCWD, dir.file("dict.txt").c_str(), times, 0) == 0, "setting the time");
}

// The commands as their contracts state them, on plain values.
struct Model {
    std::optional<std::string> file;
    std::vector<std::string> list;
    std::optional<std::size_t> selected;
    // The list holds what complete reads of one version of the dictionary file gave since it was last
    // emptied. Every read here is complete and of the one file; `version` counts the file's changes,
    // and `readVersion` is the one that the list was read from.
    bool whole = false;
    int version = 0;
    int readVersion = -1;
    std::vector<std::string> warnings;
    std::optional<std::string> failure;
    std::string steps;

    void reload() {
        list.clear();
        selected.reset();
        whole = false;
        if (!file) {
            failure = "File not found";
            return;
        }
        merge();
    }

    void merge() {
        std::vector<std::string> words = referenceWords(*file);
        whole = list.empty() || (whole && readVersion == version);
        readVersion = version;
        if (words.empty()) return;
        selected.reset();
        list.insert(list.end(), words.begin(), words.end());
        std::stable_sort(list.begin(), list.end(), referenceLess);
    }

    void open() {
        if (file) merge();
    }

    void add(const std::optional<std::string>& word) {
        if (!word || word->find_first_of("\r\n") != std::string::npos) {
            warnings.emplace_back(warning::kWordInvalid);
            return;
        }
        if (word->size() > kWordLimit) {
            warnings.emplace_back(warning::kWordTooLong);
            return;
        }
        if (!file) return;
        const std::vector<std::string> words = referenceWords(*file);
        if (std::find(words.begin(), words.end(), *word) != words.end()) {
            warnings.emplace_back(warning::kWordPresent);
        } else {
            file = referenceAppended(*file, *word);
            ++version;
        }
        reload();
    }

    void remove() {
        // A list that is not the whole read of the file as it is now is refused before anything is
        // removed, and the file is shown in its place, to choose the word from again.
        if (file && (!whole || readVersion != version)) {
            list = referenceListed(*file);
            selected.reset();
            whole = true;
            readVersion = version;
            warnings.emplace_back(warning::kListReloaded);
            return;
        }
        const bool removed = selected.has_value();
        if (selected) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*selected));
        selected.reset();
        if (!file) {
            // A word removed ahead of a Delete that did not reach the file leaves a list that is no
            // longer the file's.
            if (removed) whole = false;
            failure = "File not found";
            return;
        }
        file = std::string();
        for (const std::string& word : list) *file += word + "\r\n";
        ++version;
        reload();
    }

    void find(const std::optional<std::string>& word) {
        std::ptrdiff_t lo = -1;
        std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(list.size());
        int probes = 0;
        bool found = false;
        while (word && !found && hi - lo > 1) {
            const std::ptrdiff_t mid = (lo + hi) / 2;
            ++probes;
            const std::string& entry = list[static_cast<std::size_t>(mid)];
            if (*word == entry) {
                found = true;
                selected = static_cast<std::size_t>(mid);
            } else if (referenceLess(entry, *word)) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        steps = std::to_string(probes);
        if (!found) {
            selected.reset();
            warnings.emplace_back(warning::kWordAbsent);
        }
    }
};

constexpr std::size_t kEnoughWords = 500;

// Reads the input front to back; past its end every byte is 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string bytes(std::size_t count) {
        std::string text;
        while (count-- > 0 && !done()) text += static_cast<char>(byte());
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::optional<std::string> readFile(const TempDir& dir) {
    if (!std::filesystem::exists(dir.file("dict.txt"))) return std::nullopt;
    return dir.read("dict.txt");
}

}  // namespace

// Input: a sequence of steps, each one byte whose value modulo 7 picks the step, then its operands:
//   0 Open
//   1 Add: a length byte (modulo 32, so some words are too long) and the word's bytes
//   2 Add of a word that Windows-1251 cannot hold
//   3 Delete: a byte that selects entry (byte modulo count) below 128, clears the selection below
//     192, and keeps it otherwise
//   4 Find: a byte that picks a listed word from 128 up, else the length of the word that follows
//   5 Write the file behind the program's back: a length byte and the bytes
//   6 Remove the file, or create it empty when it is not there
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempDir dir;
    // Dictionary names are cut to 25 characters, so the folder is entered; only for this input, as
    // the fuzzer's own paths may be relative.
    CurrentFolder here(dir.path());
    std::filesystem::remove_all(dir.file("dict.txt"));

    Model model;
    MemoryWindowState window;
    window.name = "dict";
    Input input(data, size);
    for (int step = 0; step < 64 && !input.done(); ++step) {
        // Open twice and Delete writes every word twice, so a few steps can double a file many times
        // over; past this size a step would test nothing new, only take long.
        if (model.list.size() > kEnoughWords || (model.file && model.file->size() > kEnoughWords * 8)) break;
        window.warnings.clear();
        model.warnings.clear();
        model.failure.reset();
        std::optional<std::string> failure;
        try {
            switch (input.byte() % 7) {
                case 0:
                    openDictionary(window, FileSystem::system());
                    model.open();
                    break;
                case 1:
                    window.typed = input.bytes(input.byte() % 32);
                    model.add(window.typed);
                    addWord(window, FileSystem::system());
                    break;
                case 2:
                    window.typed.reset();
                    model.add(window.typed);
                    addWord(window, FileSystem::system());
                    break;
                case 3: {
                    const std::uint8_t choice = input.byte();
                    if (choice < 128 && !model.list.empty()) {
                        model.selected = choice % model.list.size();
                        window.list.select(*model.selected);
                    } else if (choice < 192) {
                        model.selected.reset();
                        window.list.clearSelection();
                    }
                    model.remove();
                    deleteSelectedWord(window, FileSystem::system());
                    break;
                }
                case 4: {
                    const std::uint8_t choice = input.byte();
                    window.typed = choice >= 128 && !model.list.empty()
                                       ? model.list[choice % model.list.size()]
                                       : input.bytes(choice % 32);
                    model.find(window.typed);
                    findWord(window);
                    require(window.steps == model.steps, "steps");
                    break;
                }
                case 5:
                    model.file = input.bytes(input.byte());
                    editBehindTheBack(dir, *model.file);
                    ++model.version;
                    break;
                default:
                    if (model.file) {
                        std::filesystem::remove(dir.file("dict.txt"));
                        model.file.reset();
                    } else {
                        model.file = std::string();
                        editBehindTheBack(dir, "");
                    }
                    ++model.version;
                    break;
            }
        } catch (const EInOutError& error) {
            failure = error.what();
        }
        require(failure == model.failure, "failure shown");
        require(window.warnings == model.warnings, "warnings shown");
        require(readFile(dir) == model.file, "file content");
        require(window.entries() == model.list, "listed words");
        require(window.list.selected() == model.selected, "selection");
        require(window.origin.file().has_value() == model.whole, "whether the list is the file's");
        require(dir.names().size() == (model.file ? 1U : 0U), "a temporary file is left");
    }
    return 0;
}
