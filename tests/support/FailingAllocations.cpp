#include "support/FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

// How many allocations from now the failing one is; 0 when none is to fail.
int allocationsUntilFailure = 0;
bool everyAllocationFails = false;

// The block for every replaced operator new, or null where this allocation is to fail. The whole
// family of operators is replaced, plain, array and non-throwing, so that whatever one of them
// allocates, the matching delete frees it: a library that pairs a new of one kind with a delete of
// another (a temporary buffer is taken non-throwing and given back plainly) still frees what it got.
void* allocate(std::size_t size) {
    if (everyAllocationFails) return nullptr;
    if (allocationsUntilFailure > 0) {
        --allocationsUntilFailure;
        if (allocationsUntilFailure == 0) return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void failAllocationAt(int nth) { allocationsUntilFailure = nth; }

void failEveryAllocation(bool fail) { everyAllocationFails = fail; }

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept { std::free(block); }
