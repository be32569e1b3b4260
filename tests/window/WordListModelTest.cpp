#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "QStringPrinter.h"
#include "list/WordList.h"
#include "support/Windows1251.h"
#include "window/WordListModel.h"

namespace {

// The model against a bare word list; Qt's model tester checks every change against the model
// contract and aborts on a breach.
class WordListModelTest : public ::testing::Test {
  protected:
    WordList list;
    WordListModel model{list};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    void fill(std::initializer_list<std::string_view> words) {
        WordBatch batch;
        for (std::string_view word : words) batch.add(word);
        list.merge(std::move(batch));
    }

    [[nodiscard]] QVariant shown(int row) const { return model.index(row, 0).data(); }
};

TEST_F(WordListModelTest, rows_areTheListDecoded) {
    fill({"пёс"_cp1251, "кот"_cp1251});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(shown(0), QStringLiteral("кот"));
    EXPECT_EQ(shown(1), QStringLiteral("пёс"));
}

// A row kept from before the list shrank is past its end now; asking for it must not reach the list.
TEST_F(WordListModelTest, rowsOutsideTheList_holdNothing) {
    fill({"кот"_cp1251, "пёс"_cp1251});
    const QModelIndex stale = model.index(1, 0);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
    list.clear();
    EXPECT_FALSE(model.data(stale, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data({}, Qt::DisplayRole).isValid());
}

TEST_F(WordListModelTest, removeSelected_removesThatRowAfterDroppingTheSelection) {
    fill({"а"_cp1251, "б"_cp1251, "в"_cp1251});
    list.select(1);
    QSignalSpy selection(&model, &WordListModel::listSelectionChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    list.removeSelected();
    ASSERT_EQ(selection.count(), 1);
    EXPECT_FALSE(selection[0][0].toModelIndex().isValid());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(WordListModelTest, mergeAndClear_resetTheModel) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    fill({"а"_cp1251});
    list.clear();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(WordListModelTest, select_namesTheSelectedRow) {
    fill({"а"_cp1251, "б"_cp1251});
    QSignalSpy selection(&model, &WordListModel::listSelectionChanged);
    list.select(1);
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection[0][0].toModelIndex(), model.index(1, 0));
}

// Decoding happens per row asked for, so one byte that Windows-1251 leaves unassigned spoils only
// that row, and shows as a replacement character.
TEST_F(WordListModelTest, unassignedByte_showsAsReplacementCharacter) {
    fill({"\xEA\x98\xF2"});
    EXPECT_EQ(shown(0), QStringLiteral("к\uFFFDт"));
}

}  // namespace
