// Delete writes a large list back with its lines made on a few threads, batch by batch, while the
// calling thread writes them out; here every list is written so, in batches of a few words. The file
// must hold byte for byte what the words written one by one give (a stop at any block is in
// CancelTest).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "commands/Commands.h"
#include "support/DictionaryFolder.h"
#include "support/LineBatching.h"
#include "support/ReferenceReader.h"

namespace {

using Words = std::vector<std::string>;

std::string linesOf(const Words& words) {
    std::string lines;
    for (const std::string& word : words) lines += word + "\r\n";
    return lines;
}

struct ListCase {
    std::string name;
    Words words;
};

[[maybe_unused]] void PrintTo(const ListCase& row, std::ostream* out) { *out << row.name; }

// Words of every length a line can hold, empty ones among them, in no order.
Words ofEveryLength() {
    Words words;
    for (std::size_t i = 0; i < 300; ++i)
        words.push_back(std::string(i * 7 % 26, static_cast<char>('\xE0' + i % 32)) +
                        (i % 5 == 0 ? "" : "z"));
    return words;
}

const ListCase kLists[] = {
    {"oneWord_leavesAnEmptyFile", {"\xE0"}},
    {"twoWords_leaveOne", {"\xE1", "\xE0"}},
    {"emptyWords", {"", "\xE0", "", ""}},
    {"wordsOf25Bytes", {std::string(25, '\xFF'), "a", std::string(25, '\xE0'), std::string(24, '\xE0')}},
    {"everyLength", ofEveryLength()},
};

using LinesRow = std::tuple<ListCase, std::size_t>;

class ListLines : public testing::TestWithParam<LinesRow>, protected DictionaryFolder {};

TEST_P(ListLines, deleteWritesTheRestInListOrder) {
    const ListCase& list = std::get<ListCase>(GetParam());
    dir.write("dict.txt", linesOf(list.words));
    const LineBatching batching(std::get<std::size_t>(GetParam()));
    openDictionary(window, FileSystem::system());
    Words expected = referenceListed(linesOf(list.words));
    const std::size_t selected = expected.size() / 2;
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(selected));
    window.list.select(selected);

    deleteSelectedWord(window, FileSystem::system());

    EXPECT_EQ(dir.read("dict.txt"), linesOf(expected));
    EXPECT_EQ(window.warnings, Words{});
}

std::string linesRowName(const testing::TestParamInfo<LinesRow>& info) {
    return std::get<ListCase>(info.param).name + "_batchesOf" +
           std::to_string(std::get<std::size_t>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Lists, ListLines,
                         testing::Combine(testing::ValuesIn(kLists),
                                          testing::Values(std::size_t{1}, std::size_t{2}, std::size_t{3},
                                                          std::size_t{64})),
                         linesRowName);

}  // namespace
