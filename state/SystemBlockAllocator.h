#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "SystemBlocks.h"

// A container's allocator that takes its large blocks from the system (see SystemBlocks.h). A
// container element made with no value is left unwritten, as `new T` leaves it: a block about to be
// overwritten whole is not filled with zeros first.
template <typename T>
class SystemBlockAllocator {
  public:
    using value_type = T;

    SystemBlockAllocator() = default;
    template <typename U>
    explicit SystemBlockAllocator(const SystemBlockAllocator<U>& /*other*/) {}

    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "operator new must align a small block");

    [[nodiscard]] T* allocate(std::size_t n) {
        return static_cast<T*>(system_blocks::allocateSized(n * sizeof(T)));
    }

    void deallocate(T* block, std::size_t n) { system_blocks::releaseSized(block, n * sizeof(T)); }

    template <typename U>
    void construct(U* place) {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const SystemBlockAllocator<U>& /*other*/) const {
        return true;
    }
};
