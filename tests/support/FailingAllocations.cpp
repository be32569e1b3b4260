#include "support/FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

// How many allocations from now the failing one is; 0 when none is to fail.
int allocationsUntilFailure = 0;
bool everyAllocationFails = false;

}  // namespace

void failAllocationAt(int nth) { allocationsUntilFailure = nth; }

void failEveryAllocation(bool fail) { everyAllocationFails = fail; }

void* operator new(std::size_t size) {
    if (everyAllocationFails) throw std::bad_alloc();
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
