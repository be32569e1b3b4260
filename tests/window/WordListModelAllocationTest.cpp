// The list's model when memory runs out while the view asks for a row.

#include <gtest/gtest.h>

#include <utility>

#include "QStringPrinter.h"
#include "list/WordList.h"
#include "support/FailingAllocations.h"
#include "support/Windows1251.h"
#include "window/Cp1251.h"
#include "window/WordListModel.h"

namespace {

// The view asks while it paints, where an exception would end the program.
TEST(WordListModelAllocation, rowThatCannotBeMade_showsAQuestionMark) {
    ASSERT_EQ(openCp1251Conversions(iconv_open), std::nullopt);
    WordList list;
    // Longer than a string holds without allocating, in either encoding.
    WordBatch batch;
    batch.add("словословословослово"_cp1251);
    list.merge(std::move(batch));
    WordListModel model(list);
    const QModelIndex row = model.index(0);

    failEveryAllocation(true);
    QVariant shown;
    EXPECT_NO_THROW(shown = model.data(row, Qt::DisplayRole));
    failEveryAllocation(false);
    EXPECT_EQ(shown.toString(), QStringLiteral("?"));
    EXPECT_EQ(model.data(row, Qt::DisplayRole).toString(), QStringLiteral("слово").repeated(4));
}

}  // namespace
