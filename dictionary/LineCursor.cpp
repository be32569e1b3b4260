#include "LineCursor.h"

#include <algorithm>
#include <cstring>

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

void LineCursor::arrived(const char* bytes, std::size_t size, bool fileEnd) {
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
    length = loneCr_ ? dropCrs(line, size) : plainWordLength(line, size);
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
