#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "CommandProgress.h"
#include "FileSystem.h"
#include "IoResult.h"
#include "LineCursor.h"

// Reads an open dictionary file from its start by the line rule of dictionary files: LF or CR LF ends
// a line, any other CR is dropped, a line yields its first kWordLimit bytes and the rest is skipped
// without being held in memory, and a last line without a line end still counts.
//
// A read that goes on past twice the file's size at open and 64 MiB more is not of a file that an
// editor or another copy of the program is growing: it is endless, like the kernel's pseudo-files
// that report no size, and the step fails with kEndlessFile.
class FileReader {
  public:
    FileReader(FileSystem& fileSystem, const std::string& path) : fs_(fileSystem), path_(path) {}

    // Reads `fd` from its start, a file of `openedSize` bytes when opened, telling `progress` (when
    // given) of every block read; it throws CommandCancelled to stop the read.
    void start(int fd, std::uint64_t openedSize, CommandProgress* progress);

    // Sets `end` when no line is left to read, reading ahead as far as it takes to know.
    [[nodiscard]] IoResult atEnd(bool& end);

    // Reads the next line's word. `word` stays valid until the next step.
    [[nodiscard]] IoResult readWord(std::string_view& word);

    // Reads every word left, calling onWord(word) for each in order; `word` is valid during the call.
    // Returns the first failing step's result, the words before it given.
    template <typename OnWord>
    [[nodiscard]] IoResult readEachWord(OnWord&& onWord);

    // Reads up to `size` of the file's next bytes, as they are, into `into`, and says how many in
    // `got`: 0 at the end. Bytes that atEnd() or readWord() read ahead come first.
    [[nodiscard]] IoResult readBytes(char* into, std::size_t size, std::size_t& got);

  private:
    IoResult fill();
    // The one read of the file's bytes: counts them, fails an endless file, and tells the progress.
    IoResult readBlock(char* into, std::size_t size, std::size_t& got);

    FileSystem& fs_;
    const std::string& path_;
    int fd_ = -1;
    std::uint64_t openedSize_ = 0;
    CommandProgress* progress_ = nullptr;
    std::uint64_t transferred_ = 0;
    // Read-ahead, its lines walked by lines_.
    std::unique_ptr<char[]> buffer_;
    LineCursor lines_;
};

template <typename OnWord>
IoResult FileReader::readEachWord(OnWord&& onWord) {
    for (;;) {
        const char* const buffer = buffer_.get();
        lines_.takeWords(buffer_.get(), [&](std::size_t offset, std::size_t length) {
            onWord(std::string_view(buffer + offset, length));
        });
        if (lines_.atFileEnd()) return {};
        if (IoResult result = fill(); result.failed()) return result;
    }
}
