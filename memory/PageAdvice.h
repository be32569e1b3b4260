#pragma once

#include <cstddef>

// Advice to the system on the pages of the list's large blocks, taken by a few threads of the
// program's own while the caller goes on (see SystemBlocks.h for what each is for). Ranges are
// whole pages; a block is named by its first byte.
namespace page_advice {

// The size of the pages that makeHuge() makes, one at a time.
inline constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

// Has bytes [from, to) of `block` faulted in, in that order. Nothing is written.
void populate(void* block, std::size_t from, std::size_t to) noexcept;

// Has bytes [from, to) of `block`, whole huge pages, made into huge pages where the system has them.
// The bytes stay as they are.
void makeHuge(void* block, std::size_t from, std::size_t to) noexcept;

// Drops what is still to be done for `block` and waits for what is under way: before the block is
// remapped or unmapped, as advice taken later would act on whatever the system maps there next.
void finish(const void* block);

}  // namespace page_advice
