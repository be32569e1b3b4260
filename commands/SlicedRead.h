#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/CommandProgress.h"
#include "commands/ReadIntoList.h"
#include "files/FileScan.h"
#include "list/WordList.h"

// Reads a large dictionary file into an empty batch on a few threads at once, and sorts its words
// there, as far as a file read in order would be sorted once merged: the batch is in the list's order
// when this returns. The threads read slices of the file into the batch's bytes, each byte at its
// offset in the file, and count each slice's words by first byte; the lines that run across slices
// are joined; then the threads put every word's entry straight into the bucket of its first byte,
// and sort the buckets. The calling thread meanwhile tells `progress` of the bytes read, then of the
// words put in order, and a stop that it throws ends the read within a step of each thread.
//
// The outcome is a read in order's: a read that fails, or a file that grows without end, keeps the
// words of the lines before the first byte that could not be read and raises the failure; a file that
// ended sooner than its size said ends where it did. A stop leaves the batch empty where the words
// read are to be dropped, and otherwise lists every word read before it and passes the stop on once
// they are sorted.
//
// Returns false, having read nothing, for a file that is better read in order: too small for threads
// to gain, larger than the memory budget allows in one block, or, once its bytes are read, lines so
// much longer than their words, or words too many for the budget, that a read in order, which keeps
// only the words, is needed. The batch is empty then, and the file is read from its start again.
[[nodiscard]] bool readInSlices(FileScan& scan, WordBatch& batch, CommandProgress& progress,
                                WhenCancelled whenCancelled);
