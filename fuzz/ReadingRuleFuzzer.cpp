// The dictionary file reader against the plain reference reader, on any bytes, with the reads cut at
// every possible place.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DictionaryFile.h"
#include "NextWord.h"
#include "ReferenceReader.h"
#include "ServedFileSystem.h"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "reading rule broken: %s\n", what);
    std::abort();
}

}  // namespace

// Input: one byte that chooses how many bytes each read returns (1 to 255, or as many as asked for),
// then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = data[0] == 0 ? SIZE_MAX : data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, chunk);

    DictionaryFile file("dict.txt", served);
    require(!file.openForReading().failed(), "open failed");
    std::vector<std::string> words;
    // Raising steps: a failure ends the run as a crash, which the fuzzer reports.
    for (std::string_view word; nextWord(file, word);) words.emplace_back(word);
    require(!file.close().failed(), "close failed");
    require(words == referenceWords(bytes), "words differ from the reference reader's");
    return 0;
}
