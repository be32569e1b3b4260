/*
 * Turns system error numbers into step results, and results into the words a user sees.
 * ioResultFromErrno() folds related errors into one named code and marks the rest unnamed, which
 * makes text() pass over its named cases and show the number.
 */
#include "IoResult.h"

#include <cerrno>

std::string IoResult::text() const {
    if (!unnamed) {
        switch (code) {
            case 2:
                return "File not found";
            case 3:
                return "Invalid filename";
            case 4:
                return "Too many open files";
            case 5:
                return "File access denied";
            case 100:
                return "Read beyond end of file";
            case 101:
                return "Disk full";
            case 106:
                return "Invalid numeric input";
            default:
                break;
        }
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
            return {4};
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
        default:
            // EINTR, 4 on Linux, becomes {4, true} and reads "I/O error 4"; without the flag it
            // would read "Too many open files".
            return {error, true};
    }
}
