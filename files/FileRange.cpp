/*
 * Marks a file's present content by passing each block, from offset 0 to the end, through one
 * checksum.
 */
#include "files/FileRange.h"

#include "files/ContentChecksum.h"

Result<ContentMark> markOf(FileSystem& fs, int fd) {
    ContentChecksum checksum;
    const Result<> read = readRange(fs, fd, 0, std::nullopt, [&](std::string_view bytes) {
        checksum.add(bytes);
        return Result<>{};
    });
    if (read.failed()) return read.error();
    return checksum.mark();
}
