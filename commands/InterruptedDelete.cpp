#include "commands/InterruptedDelete.h"

#include "commands/EInOutError.h"
#include "commands/Warnings.h"
#include "files/LockedFile.h"
#include "files/SafetyCopies.h"

void recoverInterruptedDelete(WindowState& window, const DictionaryFile& file) {
    if (!hasSafetyCopies(file)) return;
    LockedFile locked(file);
    check(locked.lock());
    if (check(locked.settleSafetyCopies())) window.showWarning(warning::kRolledBack);
}
