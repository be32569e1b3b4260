#pragma once

#include <cstddef>
#include <new>

// Large blocks taken straight from the system, for the word list's big blocks. A block goes back to
// the system at once when freed: the C library's allocator may keep a freed block of that size and
// take a fresh one for the next load, so that the process held two loads' worth. Pages that nothing
// has written are not held either, so reserving generously costs address space only.
//
// Blocks ask for no transparent huge pages: on a user's first Open in a fresh process, right after
// another program had used much memory, the kernel takes longer to hand out and fill huge pages than
// the faults on small ones cost (bench/ measures it). The machine's own setting still decides where it
// puts them everywhere. Pages already written may be made huge
// afterwards (see makeHugeSoon()).
//
// All large blocks together stay within the memory budget (see MemoryBudget.h): a block or a growth
// that would pass it is refused before any of it is mapped.
namespace system_blocks {

// A block refused because it would take the large blocks past the memory budget.
class BeyondBudget final : public std::bad_alloc {
  public:
    [[nodiscard]] const char* what() const noexcept override { return "beyond the memory budget"; }
};

// Blocks of at least this many bytes come from the system; smaller ones are not worth a mapping.
inline constexpr std::size_t kLargeBytes = std::size_t{1024} * 1024;

[[nodiscard]] constexpr bool isLarge(std::size_t bytes) { return bytes >= kLargeBytes; }

// The bytes that a block of allocateSized() of `bytes` bytes has mapped: whole units where it is
// large, so that it may be resized to as many without moving.
[[nodiscard]] std::size_t mappedBytes(std::size_t bytes);

// How many more bytes large blocks may take within the budget.
[[nodiscard]] std::size_t roomLeft();

// A block of `bytes` bytes, zero-filled; throws BeyondBudget past the budget and std::bad_alloc when
// the system has none.
[[nodiscard]] void* allocate(std::size_t bytes);

// Grows or shrinks a block, keeping its first min(oldBytes, newBytes) bytes; it may move, and a
// shrink gives back the memory past them. Throws as allocate() does, and then the block stays as it
// was.
[[nodiscard]] void* resize(void* block, std::size_t oldBytes, std::size_t newBytes);

void release(void* block, std::size_t bytes);

// Has the advising threads (see PageAdvice.h) fault in the pages that a writer at byte `written` of a
// large block of allocate() will write next, up to `ahead` bytes past it, while it writes; `asked`
// says how far that was asked for already, and the new extent comes back. A process pays the system
// for the first touch of every page, which is most of what reading a large file into fresh memory
// costs, and a few threads pay for the pages ahead in a fraction of the time that the writer would
// take alone. Pages are asked for again only once the writer is half way there, and never past the
// block. Nothing is written: the pages hold zeros as before. The block's next resize() or release()
// drops what is still to be done and waits for what is under way. Where the block is small, the
// system cannot do this or no thread can be started, nothing happens.
[[nodiscard]] std::size_t populateAhead(void* block, std::size_t blockBytes, std::size_t asked,
                                        std::size_t written, std::size_t ahead);

// Has the advising threads make the whole huge pages that the first `bytes` bytes of a block of
// allocate(), `blockBytes` long, span into huge pages, one at a time, where the system has them: a
// block read in no order (a Delete writing the words in list order, a search) then misses the
// processor's address cache far less. A fresh process pays more to fault in huge pages than they save
// (see above), but made from pages already there, after the read, they cost a copy on a thread that
// nobody waits for. The bytes stay as they are. The block's next resize() or release() drops what is
// still to be done and waits for what is under way. A small block is left as it is.
void makeHugeSoon(void* block, std::size_t blockBytes, std::size_t bytes) noexcept;

// A block of `bytes` bytes from where its size belongs: the system when large, operator new when
// not, and then its bytes are undefined. Throws std::bad_alloc (BeyondBudget past the budget).
[[nodiscard]] void* allocateSized(std::size_t bytes);

// Frees a block of allocateSized(), given the same size.
void releaseSized(void* block, std::size_t bytes);

// A block of allocateSized() of `oldBytes` (none when `block` is null) made `newBytes` long, keeping
// its first `heldBytes` bytes: in place or by moving its pages where both sizes are large, by a copy
// otherwise. Throws as allocateSized() does, and then the block stays as it was.
[[nodiscard]] void* resizeSized(void* block, std::size_t oldBytes, std::size_t heldBytes,
                                std::size_t newBytes);

// A block resized to at least `neededBytes`, and to `wantedBytes` where the budget allows: growing a
// step ahead must not refuse what the budget still has room for.
struct Grown {
    void* block;
    std::size_t bytes;
};
[[nodiscard]] Grown grow(void* block, std::size_t oldBytes, std::size_t heldBytes, std::size_t neededBytes,
                         std::size_t wantedBytes);

}  // namespace system_blocks
