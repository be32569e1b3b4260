// The floor that Open is measured against: the least work that turns a dictionary file into its sorted
// entries, done on four threads with nothing that the program adds around it (no window, no progress,
// no memory budget, no list, no lone CRs, no file that changes while it is read). Each thread reads a
// slice of the file with pread into one block of ordinary pages, block by block, finds the line ends
// sixty-four bytes a step, and builds the list's own twelve-byte entries for the lines that start in
// its slice, counting them by first byte; the entries are then scattered into buckets by that byte,
// and the buckets sorted on the four threads by the program's own sort of a bucket. Run in a process
// of its own, it pays for fresh memory as a first Open does.
//
// Prints "floor_ms", the wall time from the file's open to the sorted entries, "floor_cpu_ms", the CPU
// time of all four threads, and "words"; the entries are checked for order afterwards.
//
// Usage: open_floor FILE

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "list/WordEntry.h"
#include "list/WordSort.h"

namespace {

constexpr unsigned kThreads = 4;
constexpr std::size_t kReadBlock = std::size_t{256} * 1024;
constexpr std::size_t kWordLimit = 25;
constexpr std::size_t kChunk = 64;

double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Bit i for each LF among the 64 bytes at `chunk`.
std::uint64_t lineFeedsIn(const char* chunk) {
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (std::size_t part = 0; part < kChunk / 16; ++part) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
        bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)))}
                << (16 * part);
    }
    return bits;
}

// One thread's share: the lines that start in its slice.
struct Slice {
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<WordEntry> entries;
    std::array<std::size_t, 256> counts{};
    // Where the line that the slice's bytes leave unfinished starts, if one does.
    std::size_t openLine = 0;
    bool lineOpen = false;

    void addLine(const char* bytes, std::size_t start, std::size_t end) {
        std::size_t length = end - start;
        if (length > 0 && bytes[end - 1] == '\r') --length;
        length = std::min(length, kWordLimit);
        const WordEntry entry{WordEntry::keyOf(bytes + start, length), static_cast<std::uint32_t>(start)};
        ++counts[entry.key >> 56];
        entries.push_back(entry);
    }

    // Reads the slice and lists its whole lines; `lineStarts` says whether its first byte starts one.
    bool read(int fd, char* bytes, bool lineStarts) {
        entries.reserve((to - from) / 2 + 1);
        lineOpen = lineStarts;
        openLine = from;
        for (std::size_t at = from; at < to;) {
            const ssize_t got =
                ::pread(fd, bytes + at, std::min(kReadBlock, to - at), static_cast<off_t>(at));
            if (got <= 0) return false;
            const std::size_t end = at + static_cast<std::size_t>(got);
            std::size_t chunk = at;
            for (; chunk + kChunk <= end; chunk += kChunk) {
                for (std::uint64_t lf = lineFeedsIn(bytes + chunk); lf != 0; lf &= lf - 1)
                    lineEnd(bytes, chunk + static_cast<std::size_t>(__builtin_ctzll(lf)));
            }
            for (; chunk < end; ++chunk) {
                if (bytes[chunk] == '\n') lineEnd(bytes, chunk);
            }
            at = end;
        }
        return true;
    }

    void lineEnd(const char* bytes, std::size_t lf) {
        if (lineOpen) addLine(bytes, openLine, lf);
        openLine = lf + 1;
        lineOpen = true;
    }

    // Once every slice is read: the line left open runs into the slices after, to its LF or the end.
    void finish(const char* bytes, std::size_t size) {
        if (!lineOpen || openLine >= to) return;
        const void* lf = std::memchr(bytes + to, '\n', size - to);
        addLine(bytes, openLine, lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : size);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: open_floor FILE\n", stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuMs();

    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Eight readable bytes past the end, as the entries' keys load eight bytes at a time.
    const std::unique_ptr<char[]> block(new char[size + 8]);
    char* const bytes = block.get();
    std::memset(bytes + size, 0, 8);

    std::array<Slice, kThreads> slices;
    std::unique_ptr<WordEntry[]> sorted;
    std::array<std::size_t, 257> bucketStart{};
    std::atomic<std::size_t> nextBucket{0};
    std::atomic<bool> failed{false};
    std::barrier phase(kThreads);

    const auto work = [&](unsigned t) {
        Slice& slice = slices[t];
        slice.from = size * t / kThreads;
        slice.to = size * (t + 1) / kThreads;
        char before = '\n';
        if (t > 0 && ::pread(fd, &before, 1, static_cast<off_t>(slice.from - 1)) != 1) failed = true;
        if (!slice.read(fd, bytes, before == '\n')) failed = true;
        phase.arrive_and_wait();
        slice.finish(bytes, size);
        phase.arrive_and_wait();
        // One thread works out where each slice's entries of each first byte go.
        if (t == 0) {
            std::size_t words = 0;
            for (std::size_t b = 0; b < 256; ++b) {
                bucketStart[b] = words;
                for (const Slice& each : slices) words += each.counts[b];
            }
            bucketStart[256] = words;
            sorted.reset(new WordEntry[words]);
        }
        phase.arrive_and_wait();
        std::array<std::size_t, 256> next{};
        for (std::size_t b = 0; b < 256; ++b) {
            next[b] = bucketStart[b];
            for (unsigned earlier = 0; earlier < t; ++earlier) next[b] += slices[earlier].counts[b];
        }
        WordEntry* const out = sorted.get();
        for (const WordEntry& entry : slice.entries) out[next[entry.key >> 56]++] = entry;
        phase.arrive_and_wait();
        for (std::size_t b; (b = nextBucket++) < 256;)
            sortBucket(out + bucketStart[b], out + bucketStart[b + 1], bytes);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < kThreads; ++t) threads.emplace_back(work, t);
    work(0);
    for (std::thread& thread : threads) thread.join();

    const double cpu = cpuMs() - cpuStart;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    if (failed) {
        std::fputs("failure a read failed\n", stdout);
        return 1;
    }
    const std::size_t words = bucketStart[256];
    const ByteOrder order{bytes};
    for (std::size_t i = 1; i < words; ++i) {
        if (order(sorted[i], sorted[i - 1])) {
            std::fputs("failure the entries are out of order\n", stdout);
            return 1;
        }
    }
    std::printf("floor_ms %.3f\nfloor_cpu_ms %.3f\nwords %zu\n", wall, cpu, words);
    return 0;
}
