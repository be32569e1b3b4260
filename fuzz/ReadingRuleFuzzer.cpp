// The dictionary file's reader against the plain reference reader, on any bytes, with the reads cut
// at every possible place, both ways through a file: the record's walk through every word, which reads
// into the record's own buffer, and Open, which reads the file into the list.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.h"
#include "DictionaryFile.h"
#include "MemoryWindowState.h"
#include "ReferenceReader.h"
#include "ServedFileSystem.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "reading rule broken: %s\n", what);
    std::abort();
}

// The words of the file record's walk, open on the served bytes. Raising steps: a failure ends the run
// as a crash, which the fuzzer reports.
std::vector<std::string> readEachWord(const std::string& bytes, std::size_t chunk) {
    ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, chunk);
    DictionaryFile file("dict.txt", served);
    require(!file.openForReading().failed(), "open failed");
    std::vector<std::string> words;
    check(file.readEachWord([&](std::string_view word) { words.emplace_back(word); }));
    require(!file.close().failed(), "close failed");
    return words;
}

}  // namespace

// Input: one byte that chooses how many bytes each read returns (1 to 255, or as many as asked for),
// then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = data[0] == 0 ? SIZE_MAX : data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    require(readEachWord(bytes, chunk) == referenceWords(bytes),
            "the walk through every word differs from the reference reader");

    ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, chunk);
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, served);
    require(window.entries() == referenceListed(bytes), "Open lists other words than the reference reader");
    return 0;
}
