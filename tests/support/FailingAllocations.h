#pragma once

// Linked into a test binary, this replaces the global operator new, so that a test can make
// allocations fail and see what the code under test does when memory runs out.

// Makes the `nth` allocation from now fail, counting from 1; 0 makes none fail.
void failAllocationAt(int nth);

// While `fail` is set, every allocation fails.
void failEveryAllocation(bool fail);
