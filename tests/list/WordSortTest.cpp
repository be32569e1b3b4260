// A bucket of a large read sorted a step at a time: split by the first byte past the first in which its
// entries differ, through a second buffer or in place, then each part sorted on its own. Whatever the
// entries share, the bucket ends in the list's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "list/WordEntry.h"
#include "list/WordSort.h"

namespace {

using Words = std::vector<std::string>;

struct BucketCase {
    std::string name;
    // Words that share their first byte, as a bucket's do.
    std::function<Words()> words;
};

[[maybe_unused]] void PrintTo(const BucketCase& row, std::ostream* out) { *out << row.name; }

// `count` words of `shared` and then up to eleven bytes of a few, NUL and 0xFF among them.
Words sharing(const std::string& shared, std::size_t count) {
    std::mt19937 random(34);
    const char letters[] = {'\0', 'a', 'b', '\xE0', '\xFF'};
    Words words;
    for (std::size_t i = 0; i < count; ++i) {
        std::string word = shared;
        for (auto length = random() % 12; length > 0; --length) word += letters[random() % 5];
        words.push_back(word);
    }
    return words;
}

const BucketCase kBuckets[] = {
    {"firstByteShared", [] { return sharing("a", 300'000); }},
    {"firstThreeBytesShared_splitFurtherIn", [] { return sharing("abc", 300'000); }},
    {"firstEightBytesShared_bytesPastTheKeyDecide",
     [] { return sharing("\xE0\xE0\xE0\xE0\xE0\xE0\xE0\xE0", 300'000); }},
    {"allEqual", [] { return Words(100'000, "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8"); }},
    {"fewerThanAStep", [] { return sharing("a", 5000); }},
};

using BucketRow = std::tuple<BucketCase, bool>;

class SplitBucket : public testing::TestWithParam<BucketRow> {};

TEST_P(SplitBucket, endsInTheListsOrder) {
    const Words words = std::get<BucketCase>(GetParam()).words();
    std::string bytes;
    std::vector<WordEntry> entries;
    for (const std::string& word : words) {
        entries.push_back({0, static_cast<std::uint32_t>(bytes.size())});
        bytes += word;
    }
    // Eight readable bytes past the last word, as a list's bytes have.
    bytes.append(8, '\0');
    for (std::size_t i = 0; i < words.size(); ++i)
        entries[i].key = WordEntry::keyOf(bytes.data() + entries[i].offset, words[i].size());
    std::vector<WordEntry> scratch(std::get<bool>(GetParam()) ? entries.size() : 0);

    BucketSplit split(entries.data(), entries.data() + entries.size(), bytes.data(),
                      scratch.empty() ? nullptr : scratch.data());
    while (split.step() > 0) {
    }
    for (std::size_t part = 0; part < split.parts(); ++part) split.sortPart(part);

    Words sorted;
    for (const WordEntry& entry : entries) sorted.push_back(bytes.substr(entry.offset, entry.length()));
    Words expected = words;
    // std::string compares as unsigned bytes, a proper prefix first: the list's own order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

std::string bucketRowName(const testing::TestParamInfo<BucketRow>& info) {
    return std::get<BucketCase>(info.param).name +
           (std::get<bool>(info.param) ? "_throughScratch" : "_inPlace");
}

INSTANTIATE_TEST_SUITE_P(Buckets, SplitBucket, testing::Combine(testing::ValuesIn(kBuckets), testing::Bool()),
                         bucketRowName);

}  // namespace
