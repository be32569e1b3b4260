#include "files/IoResult.h"

#include <cerrno>

std::string IoResult::text() const {
    if (!unnamed) {
        if (*this == kFileNotFound) return "File not found";
        if (*this == kInvalidFilename) return "Invalid filename";
        if (*this == kTooManyOpenFiles) return "Too many open files";
        if (*this == kAccessDenied) return "File access denied";
        if (*this == kReadBeyondEnd) return "Read beyond end of file";
        if (*this == kDiskFull) return "Disk full";
        if (*this == kInvalidNumericInput) return "Invalid numeric input";
        if (*this == kEndlessFile) return "File grows without end";
        if (*this == kFileInUse) return "File is in use by another program";
        if (*this == kFileChanged) return "File was changed by another program";
        if (*this == kDictionaryTooLarge) return "Dictionary is too large for the memory available";
    }
    return "I/O error " + std::to_string(code);
}

IoResult ioResultFromErrno(int error) {
    switch (error) {
        case 0:
            return {};
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        // A folder or a socket where the dictionary file should be.
        case EISDIR:
        case ENXIO:
            return kAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        // Unnamed, the system's own errors stay "I/O error N", even where the program names its own
        // conditions with their numbers.
        default:
            return {error, true};
    }
}
