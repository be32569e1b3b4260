/*
 * Sorts system errors into the program's own codes and turns a code into the number and text for
 * the user. fromErrno() decides the code once; number() and text() then switch on it and read the
 * stored errno only for SystemError. Neither switch has a default, so a compiler that checks enum
 * switches can point out a code added without a case.
 */
#include "files/IoError.h"

#include <cerrno>

// Meant for the errno of a call that failed: 0 has no case and would become a SystemError with
// number 0.
IoError IoError::fromErrno(int error) {
    switch (error) {
        case ENOENT:
            return FileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return InvalidFilename;
        case EMFILE:
        case ENFILE:
            return TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        // A folder or a socket where the dictionary file should be.
        case EISDIR:
        case ENXIO:
            return AccessDenied;
        case ENOSPC:
        // A used-up quota reads as a full disk, even if the disk has room for others.
        case EDQUOT:
            return DiskFull;
        default:
            // Just here is the errno kept. EBUSY, 16 on Linux, shows as "I/O error 16", while
            // ENOSPC becomes DiskFull and its own number is gone.
            return {SystemError, error};
    }
}

int IoError::number() const {
    switch (code_) {
        case FileNotFound:
            return 2;
        case InvalidFilename:
            return 3;
        case TooManyOpenFiles:
            return 4;
        case AccessDenied:
            return 5;
        case ReadBeyondEnd:
            return 100;
        case DiskFull:
            return 101;
        case SystemError:
            return systemError_;
        case FileInUse:
        case FileChanged:
        case DictionaryTooLarge:
        case AddedButTooLarge:
        case EndlessFile:
        case NoPlaceForSafetyCopy:
        case UnguardedFolder:
            // These conditions leave the switch for the 0 below, which means that there is no
            // number to show.
            break;
    }
    return 0;
}

std::string IoError::text() const {
    switch (code_) {
        case FileNotFound:
            return "File not found";
        case InvalidFilename:
            return "Invalid filename";
        case TooManyOpenFiles:
            return "Too many open files";
        case AccessDenied:
            return "File access denied";
        case ReadBeyondEnd:
            return "Read beyond end of file";
        case DiskFull:
            return "Disk full";
        case FileInUse:
            return "File is in use by another program";
        case FileChanged:
            return "File was changed by another program";
        case DictionaryTooLarge:
            return "Dictionary is too large for the memory available";
        case AddedButTooLarge:
            return "The word was added, but the dictionary is too large for the memory available";
        case EndlessFile:
            return "File grows without end";
        case UnguardedFolder:
            return "This shared folder cannot keep two writers of the dictionary apart: copy the dictionary "
                   "to a local folder to change it, or mount the share with the system's own client";
        case NoPlaceForSafetyCopy:
            // The subject is filled only by the constructor that takes one; a bare code would end
            // this text after the colon.
            return "No private folder can take the safety copy for rewriting the dictionary in place: " +
                   subject_;
        case SystemError:
            break;
    }
    return "I/O error " + std::to_string(systemError_);
}
