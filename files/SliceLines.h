#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "files/LineCursor.h"

// The lines of one slice of a file that several threads read at once, each slices of its own, into
// one block that holds every byte at its offset in the file. A slice's lines are those that start
// in it and end in it: from its first byte for the file's first slice, from after its first LF for
// any other, up to its last LF. They are walked by the line rule as the slice's bytes arrive, and may
// be walked again once all are there, to the same words. The line that runs from one slice's last LF
// into the next slices is the caller's to join (see wordOfLine()).
class SliceLines {
  public:
    // The slice that starts at offset `from` of the block, the file's first when `first`.
    SliceLines(std::size_t from, bool first) : start_(from), scanned_(from), started_(first) {}

    // The slice's bytes now end at `held` among `bytes`, the block: gives the word of every line that
    // is whole now and was not given before, as onWord(offset, length), its bytes at `offset` of the
    // block, in order.
    template <typename OnWord>
    void arrived(char* bytes, std::size_t held, OnWord&& onWord);

    // Gives the words of every line that arrived() gave, again and in the same order, writing nothing.
    template <typename OnWord>
    void walkAgain(char* bytes, OnWord&& onWord) const;

    // The slice's first LF, where it has one.
    [[nodiscard]] std::optional<std::size_t> firstLineEnd() const {
        return afterLineEnd_ ? std::optional(start_ - 1) : std::nullopt;
    }
    // Where the line after the slice's last LF starts; for a slice without one, where it starts.
    [[nodiscard]] std::size_t openLine() const { return started_ ? start_ + lines_.next() : start_; }

  private:
    // Where the slice's lines start: its first byte until that is known to be otherwise, then after
    // its first LF; and how far that LF was looked for.
    std::size_t start_;
    std::size_t scanned_;
    bool started_;
    bool afterLineEnd_ = false;
    LineCursor lines_;
};

// The word of the line of `bytes` from `start` to its LF at `end`, or to the file's end at `end` when
// `ended`, as the line rule gives it; none for no bytes at all after the last LF. The line's kept
// bytes may move together to its start, as a cursor's do.
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> wordOfLine(char* bytes, std::size_t start,
                                                                            std::size_t end, bool ended);

template <typename OnWord>
void SliceLines::arrived(char* bytes, std::size_t held, OnWord&& onWord) {
    if (!started_) {
        const void* lf = std::memchr(bytes + scanned_, '\n', held - scanned_);
        if (!lf) {
            scanned_ = held;
            return;
        }
        start_ = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
        started_ = afterLineEnd_ = true;
    }
    char* const lines = bytes + start_;
    lines_.arrived(lines, held - start_, false);
    lines_.takeWords(lines, [&](std::size_t offset, std::size_t length) { onWord(start_ + offset, length); });
}

template <typename OnWord>
void SliceLines::walkAgain(char* bytes, OnWord&& onWord) const {
    if (!started_) return;
    char* const lines = bytes + start_;
    LineCursor again;
    again.walkingAgain();
    again.arrived(lines, lines_.next(), false);
    again.takeWords(lines, [&](std::size_t offset, std::size_t length) { onWord(start_ + offset, length); });
}
