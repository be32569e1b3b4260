// The list's model when memory runs out while the view asks for a row. This binary replaces the
// global operator new so that, while asked to, every allocation fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "Cp1251.h"
#include "QStringPrinter.h"
#include "WordList.h"
#include "WordListModel.h"

namespace {

bool allocationsFail = false;

}  // namespace

void* operator new(std::size_t size) {
    if (allocationsFail) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }

namespace {

// The view asks while it paints, where an exception would end the program.
TEST(WordListModelAllocation, rowThatCannotBeMade_showsAQuestionMark) {
    ASSERT_EQ(openCp1251Conversions(iconv_open), std::nullopt);
    WordList list;
    // Longer than a string holds without allocating, in either encoding.
    WordBatch batch;
    batch.add("\xF1\xEB\xEE\xE2\xEE\xF1\xEB\xEE\xE2\xEE\xF1\xEB\xEE\xE2\xEE\xF1\xEB\xEE\xE2\xEE");
    list.merge(std::move(batch), FileIdentity{}, false);
    WordListModel model(list);
    const QModelIndex row = model.index(0);

    allocationsFail = true;
    QVariant shown;
    EXPECT_NO_THROW(shown = model.data(row, Qt::DisplayRole));
    allocationsFail = false;
    EXPECT_EQ(shown.toString(), QStringLiteral("?"));
    EXPECT_EQ(model.data(row, Qt::DisplayRole).toString(), QStringLiteral("слово").repeated(4));
}

}  // namespace
