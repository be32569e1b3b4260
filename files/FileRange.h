#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "files/BlockSize.h"
#include "files/ContentChecksum.h"
#include "files/FileSystem.h"
#include "files/Result.h"
#include "files/SystemCall.h"

// Reads `size` bytes of `fd` from `offset` on, a block at a time, calling onBlock(bytes) for each;
// fails with ReadBeyondEnd where the file ends sooner. A size of none reads to the file's end.
template <typename OnBlock>
[[nodiscard]] Result<> readRange(FileSystem& fs, int fd, std::uint64_t offset,
                                 std::optional<std::uint64_t> size, OnBlock&& onBlock) {
    const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    for (std::uint64_t done = 0; !size || done < *size;) {
        const std::size_t want =
            size ? static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, *size - done)) : kBlockSize;
        const ssize_t got =
            retry([&] { return fs.pread(fd, block.get(), want, static_cast<off_t>(offset + done)); });
        if (got < 0) return lastError();
        if (got == 0) {
            if (size) return IoError::ReadBeyondEnd;
            break;
        }
        if (Result<> taken = onBlock(std::string_view(block.get(), static_cast<std::size_t>(got)));
            taken.failed())
            return taken;
        done += static_cast<std::uint64_t>(got);
    }
    return {};
}

// The size and checksum of what the file open at `fd` holds now, read from its start.
[[nodiscard]] Result<ContentMark> markOf(FileSystem& fs, int fd);
