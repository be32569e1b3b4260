/*
 * Reads files into strings block by block through the given file system.
 */
#include "files/SmallFile.h"

#include <fcntl.h>

#include "files/SystemCall.h"

std::string smallFileContent(FileSystem& fs, const char* path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    const int fd = retry([&] { return fs.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0); });
    if (fd < 0) return {};
    std::string content = descriptorContent(fs, fd);
    fs.close(fd);
    return content;
}

std::string descriptorContent(FileSystem& fs, int fd) {
    std::string content;
    char block[4096];
    for (;;) {
        const ssize_t got = retry([&] { return fs.read(fd, block, sizeof block); });
        // A failed read ends the loop as the file's end does, keeping earlier blocks.
        if (got <= 0) return content;
        content.append(block, static_cast<std::size_t>(got));
    }
}
