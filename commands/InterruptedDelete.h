#pragma once

#include "commands/WindowState.h"
#include "files/DictionaryFile.h"

// Runs first in every command that reads or writes the dictionary file: a Delete that rewrote the file
// in place and was cut short by a crash left a safety copy (see SafetyCopy), and a file that holds
// neither its old words nor its new ones whole gets the old ones back from it, under the write lock,
// and the user is told. A lock that cannot be had ends the command with its failure.
void recoverInterruptedDelete(WindowState& window, const DictionaryFile& file);
