/*
 * Passes a failed lock back without a warning; a lock taken over succeeds once the user has closed
 * a warning that names any known host.
 */
#include "commands/WriteLock.h"

#include <string>

#include "commands/Warnings.h"

Result<> takeWriteLock(WindowState& window, LockedFile& file) {
    const Result<Locked> locked = file.lock();
    if (locked.failed()) return locked.error();
    if (const auto& holder = locked->tookOverFrom) {
        window.showWarning(holder->host.empty() ? std::string(warning::kLockTakenOver)
                                                : warning::lockTakenOverFrom(holder->host, holder->process));
    }
    return {};
}
