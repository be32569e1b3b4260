#include "files/LineCursor.h"

#include <algorithm>
#include <cstring>

#include "files/VectorState.h"

namespace {

// A line still being read is shortened once it is longer than this: long enough that ordinary lines
// never are, short enough that moving it is nothing.
constexpr std::size_t kLongLine = 4 * kWordLimit;

// Moves the bytes of `line` that are no CR, up to kWordLimit of them, to its start; returns how many.
std::size_t dropCrs(char* line, std::size_t size) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size && kept < kWordLimit; ++i) {
        if (line[i] != '\r') line[kept++] = line[i];
    }
    return kept;
}

// As dropCrs() for a whole line, whose bytes past the word then become CRs: a second walk over the
// same bytes then yields the same word.
std::size_t keepWordOnly(char* line, std::size_t size) {
    const std::size_t kept = dropCrs(line, size);
    std::memset(line + kept, '\r', size - kept);
    return kept;
}

}  // namespace

bool LineCursor::holdsLoneCr(const char* bytes, std::size_t size) {
    if (size < 2) return false;
    const std::size_t pairs = size - 1;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= pairs; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(here, cr));
        if (_mm_movemask_epi8(lone) != 0) return true;
    }
#endif
    for (; i < pairs; ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] != '\n') return true;
    }
    return false;
}

#if defined(__SSE2__)
LineCursor::Skimmed LineCursor::skimChunk(const char* chunk, bool startsLine, char first, std::size_t length,
                                          bool anyEnd) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i anyAfter = _mm_set1_epi8(static_cast<char>(anyEnd ? 0xFF : 0));
    constexpr std::size_t kParts = kChunk / 16;
    __m128i like[kParts];
    __m128i anyLike = _mm_setzero_si128();
    __m128i lone = _mm_setzero_si128();
    for (std::size_t part = 0; part < kParts; ++part) {
        const auto at = [&](std::ptrdiff_t offset) {
            return _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(chunk + offset + static_cast<std::ptrdiff_t>(16 * part)));
        };
        const __m128i here = at(0);
        // The byte before each: the chunk's first has an LF before it when a line starts there.
        const __m128i before =
            part == 0 ? _mm_or_si128(_mm_slli_si128(here, 1), _mm_cvtsi32_si128(startsLine ? '\n' : 0))
                      : at(-1);
        const __m128i after = at(static_cast<std::ptrdiff_t>(length));
        const __m128i ended =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(after, cr)), anyAfter);
        like[part] =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(before, lf), _mm_cmpeq_epi8(here, firsts)), ended);
        anyLike = _mm_or_si128(anyLike, like[part]);
        lone = _mm_or_si128(lone, _mm_andnot_si128(_mm_cmpeq_epi8(at(1), lf), _mm_cmpeq_epi8(here, cr)));
    }
    Skimmed skimmed{_mm_movemask_epi8(lone) != 0, 0};
    if (_mm_movemask_epi8(anyLike) == 0) return skimmed;
    for (std::size_t part = 0; part < kParts; ++part) {
        skimmed.like |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(like[part]))}
                        << (16 * part);
    }
    return skimmed;
}

bool LineCursor::skimForWord(const char* bytes, std::string_view word) {
    // A line yields the word when it starts with the word's bytes and ends right after them; or, for a
    // word as long as words are, whatever follows them. Few lines start with the word's first byte and
    // have a CR or an LF where the word would end, and only those are compared.
    const std::size_t length = word.size();
    const bool anyEnd = length == kWordLimit;
    bool found = false;
    std::size_t chunk = next_;
    for (bool startsLine = true; chunk + kChunk + length + 1 <= size_; chunk += kChunk) {
        const Skimmed skimmed = skimChunk(bytes + chunk, startsLine, word.front(), length, anyEnd);
        // Lines with a lone CR are left to the long way: a CR dropped from one may make it the word.
        if (skimmed.loneCr) break;
        for (std::uint64_t starts = skimmed.like; starts != 0; starts &= starts - 1) {
            const char* const line = bytes + chunk + static_cast<std::size_t>(__builtin_ctzll(starts));
            // The byte after the word is a CR or an LF, and a CR ends the line only before an LF.
            found = found || (std::memcmp(line, word.data(), length) == 0 &&
                              (anyEnd || line[length] == '\n' || line[length + 1] == '\n'));
        }
        startsLine = bytes[chunk + kChunk - 1] == '\n';
    }
    // The line after the last LF looked at may reach past the bytes looked at, and goes the long way.
    if (const void* lf = memrchr(bytes + next_, '\n', chunk - next_)) {
        next_ = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
    }
    return found;
}
#endif

bool LineCursor::findWord(char* bytes, std::string_view word) {
    bool found = false;
#if defined(__SSE2__)
    if (!word.empty()) found = skimForWord(bytes, word);
#endif
    takeWords(bytes, [&](std::size_t offset, std::size_t length) {
        found = found || (length == word.size() && std::memcmp(bytes + offset, word.data(), length) == 0);
    });
    return found;
}

void LineCursor::arrived(const char* bytes, std::size_t size, bool fileEnd) {
    // The new bytes are walked many at a time next.
    clearUpperVectorHalves();
#if defined(__SSE2__)
    // takeWords() looks for lone CRs from next_ on as it goes.
    static_cast<void>(bytes);
    loneCr_ = false;
#else
    // Reads come only once no whole line is left, so the bytes before the new ones are one short
    // line at most, and looking at them again costs nothing.
    loneCr_ = holdsLoneCr(bytes + next_, size - next_);
#endif
    size_ = size;
    fileEnd_ = fileEnd;
}

bool LineCursor::findLineEnd(const char* bytes, std::size_t& end) const {
    if (const void* lf = std::memchr(bytes + next_, '\n', size_ - next_)) {
        end = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes);
        return true;
    }
    end = size_;
    return fileEnd_ && next_ < size_;
}

bool LineCursor::nextWord(char* bytes, std::size_t& offset, std::size_t& length) {
    std::size_t end = 0;
    if (!findLineEnd(bytes, end)) return false;
    char* const line = bytes + next_;
    const std::size_t size = end - next_;
    offset = next_;
    next_ = std::min(end + 1, size_);
    if (!loneCr_) {
        length = plainWordLength(line, size);
    } else if (again_) {
        // A walk before kept the word's bytes at the line's start and made the rest CRs.
        length = static_cast<std::size_t>(std::find(line, line + std::min(size, kWordLimit), '\r') - line);
    } else {
        length = keepWordOnly(line, size);
    }
    return true;
}

std::size_t LineCursor::shortenUnfinishedLine(char* bytes) {
    if (size_ - next_ > kLongLine) {
        std::size_t kept = dropCrs(bytes + next_, size_ - next_);
        // A line of CRs alone keeps one, or it would be no line at all should the file end here,
        // where it is the empty word.
        if (kept == 0) bytes[next_ + kept++] = '\r';
        size_ = next_ + kept;
    }
    return size_;
}

void LineCursor::movedTo(std::size_t at) {
    size_ = at + (size_ - next_);
    next_ = at;
}
