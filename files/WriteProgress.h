#pragma once

#include <cstddef>
#include <cstdint>

#include "files/FileProgress.h"
#include "files/LineWriter.h"
#include "files/OpenedFile.h"

// What a writer of new content for the locked `file` does after each block: tells `progress`, when
// there is one, of the bytes written so far, against the size the file had when locked.
inline LineWriter::AfterBlock tellingProgress(FileProgress* progress, const OpenedFile& file) {
    return [progress, &file](std::uint64_t written, std::size_t /*block*/) {
        if (progress)
            progress->advance(file.path(), written, static_cast<std::uint64_t>(file.status().st_size));
    };
}
