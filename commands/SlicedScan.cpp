#include "commands/SlicedScan.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

#include "commands/EInOutError.h"
#include "commands/Slicing.h"
#include "commands/WorkerTeam.h"
#include "files/ReadBuffer.h"
#include "list/WordSort.h"

std::optional<bool> findWordInSlices(FileScan& scan, std::string_view word) {
    const std::uint64_t size = scan.openedSize();
    const std::optional<std::size_t> sliceBytes = sliceBytesFor(size);
    if (!scan.readsInParts() || !sliceBytes) return std::nullopt;
    WorkerTeam team(sortThreadCount());
    if (team.size() == 0) return std::nullopt;
    const std::uint64_t slices = (size + *sliceBytes - 1) / *sliceBytes;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> found{false};
    std::mutex failing;
    std::optional<IoError> failure;
    team.run(
        [&] {
            ReadBuffer buffer;
            // Every slice, even once the word is found, so that a failing read anywhere is told.
            for (std::uint64_t k; (k = next++) < slices && !team.stopping();) {
                // The last slice goes on to wherever the file ends, past the size it had when opened.
                const std::uint64_t to =
                    k + 1 == slices ? std::numeric_limits<std::uint64_t>::max() : (k + 1) * *sliceBytes;
                const Result<bool> inSlice = scan.findWordIn(word, k * *sliceBytes, to, buffer);
                if (inSlice.failed()) {
                    const std::lock_guard lock(failing);
                    if (!failure) failure = inSlice.error();
                    return;
                }
                if (*inSlice) found = true;
            }
        },
        [&] { scan.tellProgress(); });
    if (failure) throw EInOutError(*failure);
    return found.load();
}
