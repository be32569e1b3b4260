#include "commands/ListLines.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "commands/EInOutError.h"
#include "commands/WorkerTeam.h"
#include "files/LineFormat.h"
#include "list/WordSort.h"

namespace {

// Below this many words, making the lines on threads gains less than starting them costs.
constexpr std::size_t kThreadedFrom = std::size_t{256} * 1024;
// A batch's lines take a few hundred kilobytes: enough that handing it over costs nothing beside
// making it, few enough to stay in the caches between the making and the writing.
constexpr std::size_t kBatchWords = std::size_t{32} * 1024;
// Batches made ahead of the writing, for each thread.
constexpr std::size_t kBatchesAhead = 2;
// How many words ahead of the one being made into a line the next is fetched.
constexpr std::size_t kFetchAhead = 16;

std::atomic<std::size_t> threadedFrom{kThreadedFrom};
std::atomic<std::size_t> toldBatchWords{kBatchWords};

// Writes words [from, to) one by one.
void writeEach(const WordList& list, ContentReplacement& replacement, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        // The words lie among the list's bytes in the order they were read, so each is asked for a
        // few words ahead: memory then fetches it while the words before it are written.
        if (i + kFetchAhead < to) __builtin_prefetch(list.at(i + kFetchAhead).data());
        check(replacement.writeWord(list.at(i)));
    }
}

// The batches of lines on their way from the threads that make them to the one that writes them: a
// few places that batch after batch takes in turn, each free again once its batch is written.
class LineBatches {
  public:
    LineBatches(const WordList& list, std::size_t batchWords, std::size_t places)
        : list_(list),
          batchWords_(batchWords),
          batches_((list.count() + batchWords - 1) / batchWords),
          places_(places) {
        for (std::size_t p = 0; p < places; ++p) places_[p].next = p;
    }

    // Makes batches until none is left, or until the writing ends.
    void make();
    // Writes every batch in order, or each word of one that could not be made.
    void write(ContentReplacement& replacement);
    // Ends the making, for a writing that fails or is stopped.
    void abandon();

  private:
    struct Place {
        std::unique_ptr<char[]> lines;
        std::size_t room = 0;
        std::size_t size = 0;
        // Under the lock: the batch that may be made here next, and whether it is made, or could not
        // be for want of memory.
        std::size_t next = 0;
        bool made = false;
        bool failed = false;
    };

    [[nodiscard]] std::size_t firstWord(std::size_t batch) const { return batch * batchWords_; }
    [[nodiscard]] std::size_t endWord(std::size_t batch) const {
        return std::min(list_.count(), (batch + 1) * batchWords_);
    }
    // Makes `batch`'s lines in `place`; false when there is no memory for them.
    bool makeLines(std::size_t batch, Place& place) const;

    const WordList& list_;
    const std::size_t batchWords_;
    const std::size_t batches_;
    std::vector<Place> places_;
    std::atomic<std::size_t> taken_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool abandoned_ = false;
};

bool LineBatches::makeLines(std::size_t batch, Place& place) const {
    const std::size_t first = firstWord(batch);
    const std::size_t end = endWord(batch);
    std::size_t bytes = 0;
    for (std::size_t i = first; i < end; ++i) bytes += lineBytes(list_.at(i).size());
    if (bytes > place.room) {
        try {
            place.lines = std::make_unique_for_overwrite<char[]>(bytes);
        } catch (const std::bad_alloc&) {
            place.room = 0;
            return false;
        }
        place.room = bytes;
    }
    char* at = place.lines.get();
    for (std::size_t i = first; i < end; ++i) {
        if (i + kFetchAhead < end) __builtin_prefetch(list_.at(i + kFetchAhead).data());
        at = formatLine(at, list_.at(i));
    }
    place.size = bytes;
    return true;
}

void LineBatches::make() {
    for (std::size_t batch; (batch = taken_++) < batches_;) {
        Place& place = places_[batch % places_.size()];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return abandoned_ || place.next == batch; });
            if (abandoned_) return;
        }
        const bool made = makeLines(batch, place);
        const std::lock_guard lock(mutex_);
        place.made = made;
        place.failed = !made;
        changed_.notify_all();
    }
}

void LineBatches::write(ContentReplacement& replacement) {
    for (std::size_t batch = 0; batch < batches_; ++batch) {
        Place& place = places_[batch % places_.size()];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return place.made || place.failed; });
        }
        if (place.made) {
            check(replacement.writeLines({place.lines.get(), place.size}));
        } else {
            writeEach(list_, replacement, firstWord(batch), endWord(batch));
        }
        const std::lock_guard lock(mutex_);
        place.made = place.failed = false;
        place.next = batch + places_.size();
        changed_.notify_all();
    }
}

void LineBatches::abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
}

}  // namespace

void writeListInOrder(const WordList& list, ContentReplacement& replacement) {
    const std::size_t count = list.count();
    if (count < threadedFrom) return writeEach(list, replacement, 0, count);
    WorkerTeam team(sortThreadCount());
    if (team.size() == 0) return writeEach(list, replacement, 0, count);
    const std::size_t batchWords = toldBatchWords;
    LineBatches batches(list, batchWords == 0 ? kBatchWords : batchWords, kBatchesAhead * team.size());
    team.start([&] { batches.make(); });
    try {
        batches.write(replacement);
    } catch (...) {
        batches.abandon();
        team.stop();
        throw;
    }
    team.finish();
}

void setLineBatches(std::size_t fromWords, std::size_t batchWords) {
    const bool restore = fromWords == 0 && batchWords == 0;
    threadedFrom = restore ? kThreadedFrom : fromWords;
    toldBatchWords = restore ? kBatchWords : batchWords;
}
