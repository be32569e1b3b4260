#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

// Takes large blocks straight from the system and returns them at once when freed. A reload frees a
// list's two big blocks and allocates two more of about the same size; the C library's allocator may
// keep freed blocks of that size and take fresh ones, so that the process held two loads' worth.
// Pages of a block that nothing has written are not held either, so reserving generously is free.
template <typename T>
class SystemBlockAllocator {
  public:
    using value_type = T;

    SystemBlockAllocator() = default;
    template <typename U>
    explicit SystemBlockAllocator(const SystemBlockAllocator<U>& /*other*/) {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n * sizeof(T) < kLargeBytes) return std::allocator<T>().allocate(n);
        void* block =
            ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t n) {
        if (n * sizeof(T) < kLargeBytes) return std::allocator<T>().deallocate(block, n);
        ::munmap(block, n * sizeof(T));
    }

    template <typename U>
    bool operator==(const SystemBlockAllocator<U>& /*other*/) const {
        return true;
    }

  private:
    static constexpr std::size_t kLargeBytes = std::size_t{1024} * 1024;
};
