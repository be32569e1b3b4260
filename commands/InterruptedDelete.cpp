/*
 * Settles the safety copies of a dictionary file, taking the write lock only when some exist and
 * warning only when settling reports a rollback.
 */
#include "commands/InterruptedDelete.h"

#include "commands/EInOutError.h"
#include "commands/Warnings.h"
#include "commands/WriteLock.h"
#include "files/LockedFile.h"
#include "files/SafetyCopies.h"

void recoverInterruptedDelete(WindowState& window, const DictionaryFile& file) {
    if (!hasSafetyCopies(file)) return;
    LockedFile locked(file);
    check(takeWriteLock(window, locked));
    if (check(locked.settleSafetyCopies())) window.showWarning(warning::kRolledBack);
}
