#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "files/ContentChecksum.h"
#include "files/FileProgress.h"
#include "files/FileSystem.h"
#include "files/LineCursor.h"
#include "files/ReadBuffer.h"
#include "files/Result.h"

// Where a file's bytes go as they are read, and the cursor through their lines: the reader's own
// buffer for a scan, or a word list's batch, which keeps the words where they were read.
//   lines()        the cursor, whose offsets are into the held bytes;
//   bytes()        where the held bytes begin now;
//   roomForBlock() keeps the bytes from lines().next() on, the line still being read, and gives the
//                  room for the next read right after them, at most a block; the held bytes may move
//                  meanwhile, and lines() is told where;
//   grow(got)      the first `got` bytes of that room are held now.
template <typename Place>
concept ReadPlace = requires(Place& place, std::size_t got) {
    { place.lines() } -> std::same_as<LineCursor&>;
    { place.bytes() } -> std::same_as<char*>;
    { place.roomForBlock() } -> std::same_as<std::span<char>>;
    place.grow(got);
};

// Reads an open dictionary file from its start by the line rule of dictionary files: LF or CR LF ends
// a line, any other CR is dropped, a line yields its first kWordLimit bytes and the rest is skipped
// without being held in memory, and a last line without a line end still counts. Every reading of a
// dictionary walks its lines here, in readBlockInto(); only where the bytes go, and what is done with
// the lines, differ.
//
// A read that goes on past twice the file's size at open and 64 MiB more is not of a file that an
// editor or another copy of the program is growing: it is endless, like the kernel's pseudo-files
// that report no size, and the step fails with IoError::EndlessFile.
class FileReader {
  public:
    FileReader(FileSystem& fileSystem, const std::string& path) : fs_(fileSystem), path_(path) {}

    // Reads `fd` from its start, a file of `openedSize` bytes when opened, telling `progress` (when
    // given) of every block read, and adding every byte read to `checksum` (when given); the progress
    // may throw to stop the read.
    void start(int fd, std::uint64_t openedSize, FileProgress* progress, ContentChecksum* checksum = nullptr);

    // Reads the file's next block into `place`, after the line still being read there, and calls
    // onWord(offset, length) for the word of each line that is whole now, in order, its bytes at
    // `offset` among the place's bytes. Gives true once the file has ended and every word is given;
    // `place` is then read to the end, and a call with it reads nothing. A place starts out empty,
    // with the file.
    template <ReadPlace Place, typename OnWord>
    [[nodiscard]] Result<bool> readLines(Place& place, OnWord&& onWord);

    // Reads every word left, calling onWord(word) for each in order; `word` is valid during the call,
    // and its data() is its line's first byte among the bytes read, even when the word is empty.
    // Returns the first failing step's result, the words before it given.
    template <typename OnWord>
    [[nodiscard]] Result<> readEachWord(OnWord&& onWord);

    // Reads every word left, and gives whether one of them is `word`, which holds no CR or LF and is
    // at most kWordLimit bytes; reads to the end even so, and fails where the first step fails.
    [[nodiscard]] Result<bool> findWord(std::string_view word);

    // Reads up to `size` bytes at `offset` into `into` and gives how many (0 past the end), for
    // readers on several threads at once, each reading parts of the file of its own. The bytes count
    // with all others against an endless file, but no progress is told here: the one thread that may
    // be stopped tells it (see tellProgress()). Nothing goes to the checksum, which takes the bytes in
    // their order only.
    [[nodiscard]] Result<std::size_t> readAt(char* into, std::size_t size, std::uint64_t offset);

    // Whether a line of the file that starts at byte `from` or later, and before byte `to`, yields
    // `word` (as findWord() says), for a search of several parts of a file at once on threads of their
    // own. Reads as readAt() does, into `buffer`, from the byte before `from` to the end of the last
    // such line, which may lie past `to`; the part up to UINT64_MAX reads to the file's end.
    [[nodiscard]] Result<bool> findWordIn(std::string_view word, std::uint64_t from, std::uint64_t to,
                                          ReadBuffer& buffer);

    // Tells the progress, when there is one, how many bytes were read in all; it may throw to stop
    // the read.
    void tellProgress();

  private:
    // readLines(), with takeLines(lines, bytes) taking the lines that are whole once the block is
    // read.
    template <ReadPlace Place, typename TakeLines>
    [[nodiscard]] Result<bool> readBlockInto(Place& place, TakeLines&& takeLines);

    // Every block left, read into the reader's own buffer, its lines taken as readBlockInto() takes
    // them.
    template <typename TakeLines>
    [[nodiscard]] Result<> readToTheEnd(TakeLines&& takeLines);

    // The one read of the file's bytes in order, which gives how many it read: counts them, fails an
    // endless file, and tells the progress.
    Result<std::size_t> readBlock(char* into, std::size_t size);
    // Counts `got` more bytes read, and gives them back; fails an endless file.
    Result<std::size_t> count(std::size_t got);

    FileSystem& fs_;
    const std::string& path_;
    int fd_ = -1;
    std::uint64_t openedSize_ = 0;
    FileProgress* progress_ = nullptr;
    ContentChecksum* checksum_ = nullptr;
    std::atomic<std::uint64_t> transferred_ = 0;
    // Where readEachWord() reads.
    ReadBuffer buffer_;
};

template <ReadPlace Place, typename OnWord>
Result<bool> FileReader::readLines(Place& place, OnWord&& onWord) {
    return readBlockInto(
        place, [&](LineCursor& lines, char* bytes) { lines.takeWords(bytes, std::forward<OnWord>(onWord)); });
}

template <ReadPlace Place, typename TakeLines>
Result<bool> FileReader::readBlockInto(Place& place, TakeLines&& takeLines) {
    LineCursor& lines = place.lines();
    if (lines.atFileEnd()) return true;
    lines.shortenUnfinishedLine(place.bytes());
    const std::span<char> room = place.roomForBlock();
    const Result<std::size_t> got = readBlock(room.data(), room.size());
    if (got.failed()) return got.error();
    place.grow(*got);
    char* const bytes = place.bytes();
    lines.arrived(bytes, lines.size() + *got, *got == 0);
    takeLines(lines, bytes);
    return lines.atFileEnd();
}

template <typename OnWord>
Result<> FileReader::readEachWord(OnWord&& onWord) {
    // The buffer never moves.
    const char* const bytes = buffer_.bytes();
    const auto onLine = [&](std::size_t offset, std::size_t length) {
        onWord(std::string_view(bytes + offset, length));
    };
    return readToTheEnd([&](LineCursor& lines, char* held) { lines.takeWords(held, onLine); });
}

template <typename TakeLines>
Result<> FileReader::readToTheEnd(TakeLines&& takeLines) {
    for (;;) {
        const Result<bool> ended = readBlockInto(buffer_, takeLines);
        if (ended.failed()) return ended.error();
        if (*ended) return {};
    }
}
