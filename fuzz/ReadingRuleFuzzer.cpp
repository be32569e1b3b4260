// The dictionary file's reader against the plain reference reader, on any bytes, with the reads cut
// at every possible place, every way through a file: the record's walk through every word, which reads
// into the record's own buffer, its search for one word, as Add looks for its word, and Open, which
// reads the file into the list.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "files/FileScan.h"
#include "support/MemoryWindowState.h"
#include "support/ReferenceReader.h"
#include "support/ServedFileSystem.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "reading rule broken: %s\n", what);
    std::abort();
}

// The words of a scan's walk, on the served bytes. A failure ends the run as a crash, which the
// fuzzer reports.
std::vector<std::string> readEachWord(const std::string& bytes, std::size_t chunk) {
    ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, chunk);
    const DictionaryFile file{served, "dict.txt"};
    FileScan scan(file);
    require(!scan.open().failed(), "open failed");
    std::vector<std::string> words;
    require(!scan.readEachWord([&](std::string_view word) { words.emplace_back(word); }).failed(),
            "read failed");
    require(!scan.finish().failed(), "close failed");
    return words;
}

// Whether a scan's search, on the served bytes, finds `word`.
bool findsWord(const std::string& bytes, std::size_t chunk, const std::string& word) {
    ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, chunk);
    const DictionaryFile file{served, "dict.txt"};
    FileScan scan(file);
    require(!scan.open().failed(), "open failed");
    const Result<bool> found = scan.findWord(word);
    require(!found.failed(), "search failed");
    require(!scan.finish().failed(), "close failed");
    return *found;
}

}  // namespace

// Input: one byte that chooses how many bytes each read returns (1 to 255, or as many as asked for),
// then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = data[0] == 0 ? SIZE_MAX : data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> words = referenceWords(bytes);
    require(readEachWord(bytes, chunk) == words,
            "the walk through every word differs from the reference reader");

    // The search, for a word of the file and for one a byte longer, which may or may not be one.
    if (!words.empty()) {
        const std::string& word = words[bytes.size() % words.size()];
        require(findsWord(bytes, chunk, word), "the search missed a word of the file");
        const std::string longer = (word + bytes.substr(0, 1)).substr(0, kWordLimit);
        if (longer.find_first_of("\r\n") == std::string::npos) {
            require(findsWord(bytes, chunk, longer) ==
                        (std::find(words.begin(), words.end(), longer) != words.end()),
                    "the search differs from the reference reader");
        }
    }

    ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, chunk);
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, served);
    require(window.entries() == referenceListed(bytes), "Open lists other words than the reference reader");
    return 0;
}
