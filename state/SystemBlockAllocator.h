#pragma once

#include <cstddef>
#include <memory>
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

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n * sizeof(T) < system_blocks::kLargeBytes) return std::allocator<T>().allocate(n);
        return static_cast<T*>(system_blocks::allocate(n * sizeof(T)));
    }

    void deallocate(T* block, std::size_t n) {
        if (n * sizeof(T) < system_blocks::kLargeBytes) return std::allocator<T>().deallocate(block, n);
        system_blocks::release(block, n * sizeof(T));
    }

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
