#pragma once

#include <cstddef>

#include "files/ContentReplacement.h"
#include "list/WordList.h"

// Writes every word of the list, in list order, as the lines of the new content (raising steps). A large
// list's lines are made on a few threads, batch by batch a little ahead of the writing, while the calling
// thread writes them out in order: the words lie among the list's bytes in the order they were read, not in
// list order, so making each line waits on memory, which several threads wait on side by side. The file's
// bytes are the same either way.
void writeListInOrder(const WordList& list, ContentReplacement& replacement);

// Makes the lines of lists of at least `fromWords` words on threads, in batches of `batchWords`
// words, for tests that put batch edges where they choose; 0, 0 restores the program's own choice.
void setLineBatches(std::size_t fromWords, std::size_t batchWords);
