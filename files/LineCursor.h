#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A word read from a dictionary file is at most this many bytes: the rest of a longer line is skipped.
inline constexpr std::size_t kWordLimit = 25;

// Walks the lines of a file's bytes as they arrive in memory, by the line rule of dictionary files: LF
// or CR LF ends a line, any other CR is dropped, a line yields its first kWordLimit bytes, and a last
// line without a line end still counts. The cursor keeps offsets, not pointers, so the bytes may move
// between calls; each call is given where they are now.
//
// The bytes are held by the caller, who appends what each read returns and says so with arrived().
// A word is always a run of the held bytes at its line's start: the rare line whose kept bytes hold a
// CR has them moved together in place, over bytes already read, and the rest of the line made CRs, so
// that a second walk over the same bytes yields the same words.
class LineCursor {
  public:
    // The held bytes now end at `size`, the new ones read just now; `fileEnd` says none will follow.
    void arrived(const char* bytes, std::size_t size, bool fileEnd);

    // Takes every whole line's word, calling onWord(offset, length) for each in order, its bytes at
    // `offset` among the held ones; what is left from next() on is a line still being read, or
    // nothing at the file's end. Most of a file's lines are found sixty-four bytes at a time.
    template <typename OnWord>
    void takeWords(char* bytes, OnWord&& onWord);

    // Takes every whole line as takeWords() does, and says whether one of them yields `word`, which
    // holds no CR or LF and is at most kWordLimit bytes. Most lines are passed over sixty-four bytes
    // at a time, by the bytes where a line of the word would start and end, and not one by one.
    [[nodiscard]] bool findWord(char* bytes, std::string_view word);

    // Where the bytes not yet read as lines begin, and where the held bytes end.
    [[nodiscard]] std::size_t next() const { return next_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool atFileEnd() const { return fileEnd_ && next_ == size_; }

    // Before the next read, once no whole line is left: the line still being read, when long, is
    // shortened in place to the bytes it can still yield, so that a line of any length takes bounded
    // memory. Returns the new size of the held bytes.
    std::size_t shortenUnfinishedLine(char* bytes);

    // The caller moved the bytes from next() on to start at `at`.
    void movedTo(std::size_t at);

    // Forgets everything, for a file opened anew.
    void reset() { *this = LineCursor(); }

    // From here on the cursor walks bytes that a cursor walked whole before, whose lines it left as
    // their words and CRs: it gives the same words and writes nothing, so that other threads may read
    // the bytes meanwhile.
    void walkingAgain() { again_ = true; }

  private:
#if defined(__SSE2__)
    // Bytes looked at together by takeWords().
    static constexpr std::size_t kChunk = 64;

    // Where the LFs and the CRs of kChunk bytes are: bit i for byte i.
    struct LineEnds {
        std::uint64_t lf;
        std::uint64_t cr;
    };

    [[nodiscard]] static LineEnds lineEndsIn(const char* chunk) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        LineEnds ends{0, 0};
        for (std::size_t part = 0; part < kChunk / 16; ++part) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
            ends.lf |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)))}
                       << (16 * part);
            ends.cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)))}
                       << (16 * part);
        }
        return ends;
    }

    // What skimChunk() finds in kChunk bytes: whether they hold a CR that no LF follows, and bit i for
    // each byte i that could start a line of the word.
    struct Skimmed {
        bool loneCr;
        std::uint64_t like;
    };

    // A line of the word could start at a byte that is the word's first, after an LF (or first, when
    // `startsLine`), with a CR or an LF `length` bytes on or, when `anyEnd`, anything there. The bits
    // are worked out only where some byte could. Inlined where it is used: a call for every
    // sixty-four bytes costs more than their look.
    [[nodiscard, gnu::always_inline]] static inline Skimmed skimChunk(const char* chunk, bool startsLine,
                                                                      char first, std::size_t length,
                                                                      bool anyEnd);

    // findWord()'s walk through the lines that lie whole among the held bytes from next_ on, up to the
    // first chunk with a lone CR; next_ is left at the first line not seen whole.
    [[nodiscard]] bool skimForWord(const char* bytes, std::string_view word);

    // Whether a CR of the chunk at `chunk` among the held bytes is no CR of a CR LF pair. The last
    // byte held only counts as the first of a pair, which a later call sees whole.
    [[nodiscard]] bool holdsLoneCr(const LineEnds& ends, const char* bytes, std::size_t chunk) const {
        const std::size_t next = chunk + kChunk;
        const bool pairedLast = next == size_ || bytes[next] == '\n';
        const std::uint64_t followedByLf = (ends.lf >> 1) | (pairedLast ? std::uint64_t{1} << 63 : 0);
        return (ends.cr & ~followedByLf) != 0;
    }
#endif

    // Whether some CR in `bytes` is not followed by an LF there. The last byte only counts as the first
    // of a pair, which a later call sees whole.
    [[nodiscard]] static bool holdsLoneCr(const char* bytes, std::size_t size);

    // The length of the word of a line of `size` bytes at `line`, which holds no CR but, perhaps, one
    // just before its end.
    [[nodiscard]] static std::size_t plainWordLength(const char* line, std::size_t size) {
        if (size > 0 && line[size - 1] == '\r') --size;
        return std::min(size, kWordLimit);
    }

    // Where the line starting at next_ ends (its LF, or size_ for a last line without one); false when
    // it has not been read whole yet.
    [[nodiscard]] bool findLineEnd(const char* bytes, std::size_t& end) const;

    // The next line's word, as its offset and length among the bytes; false when no whole line is
    // left.
    [[nodiscard]] bool nextWord(char* bytes, std::size_t& offset, std::size_t& length);

    std::size_t next_ = 0;
    std::size_t size_ = 0;
    bool fileEnd_ = false;
    // Whether a CR other than one just before an LF may lie in the lines from next_ on; nearly no file
    // has one, and then no line's bytes need a second look. Where takeWords() walks the lines many
    // bytes at a time, it finds that out on its way.
    bool loneCr_ = false;
    bool again_ = false;
};

template <typename OnWord>
void LineCursor::takeWords(char* bytes, OnWord&& onWord) {
#if defined(__SSE2__)
    // Lines end in an LF, and a lone CR is looked for in the same bytes; once one is seen, the lines
    // from there on go the long way.
    std::size_t line = next_;
    std::size_t chunk = next_;
    for (; chunk + kChunk <= size_; chunk += kChunk) {
        const LineEnds ends = lineEndsIn(bytes + chunk);
        if (ends.cr != 0 && holdsLoneCr(ends, bytes, chunk)) {
            loneCr_ = true;
            break;
        }
        for (std::uint64_t lf = ends.lf; lf != 0; lf &= lf - 1) {
            const std::size_t end = chunk + static_cast<std::size_t>(__builtin_ctzll(lf));
            onWord(line, plainWordLength(bytes + line, end - line));
            line = end + 1;
        }
    }
    next_ = line;
    loneCr_ = loneCr_ || holdsLoneCr(bytes + chunk, size_ - chunk);
#endif
    std::size_t offset = 0;
    std::size_t length = 0;
    while (nextWord(bytes, offset, length)) onWord(offset, length);
}
