// Whatever left the list differing from the dictionary's file, the user's next Delete must work: a
// Delete that is refused shows the file as it is now and says so, and the Delete after it goes ahead.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "FormTesting.h"
#include "support/FaultyFileSystem.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "window/FixedRowListView.h"
#include "window/Unit1.h"

namespace {

// Six blocks of a read or a replacement, so that a Cancel pressed while the dialog is up stops the
// command at a later block.
std::string linesOf(char first, int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += first + std::to_string(1000000 + i) + "\r\n";
    return lines;
}
const std::string kDictionary = linesOf('w', 150'000);
const std::string kOther = linesOf('x', 3);

QStringList wordsOf(const std::string& lines) {
    QStringList words;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find("\r\n", at);
        words << QString::fromLatin1(lines.substr(at, end - at));
        at = end + 2;
    }
    return words;
}

// The real file system, slowed down on request: each read and write then takes long enough that a
// few blocks bring the progress dialog up.
class SlowFiles final : public FaultyFileSystem {
  public:
    bool slow = false;

    ssize_t read(int fd, void* buffer, std::size_t size) override {
        if (slow) QTest::qSleep(kBlockMs);
        return FaultyFileSystem::read(fd, buffer, size);
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        if (slow) QTest::qSleep(kBlockMs);
        return FaultyFileSystem::write(fd, buffer, size);
    }

  private:
    static constexpr int kBlockMs = 200;
};

// Presses Esc on the progress dialog once it is up, as a user who takes the command back.
NextProgressDialog cancelWhenUp() {
    return NextProgressDialog([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
}

class RefusedDeleteTest;

struct Cause {
    const char* name;
    // Leaves the list, with the dictionary opened, differing from the file.
    void (*arrange)(RefusedDeleteTest& test);
    // Whether the Delete that follows is refused; one that is not goes ahead at once.
    bool refused = true;
};

void PrintTo(const Cause& row, std::ostream* out) { *out << row.name; }

class RefusedDeleteTest : public testing::TestWithParam<Cause> {
  public:
    RefusedDeleteTest() {
        dir.write("dict.txt", kDictionary);
        dir.write("other.txt", kOther);
        form.ComboBox1->setEditText(QStringLiteral("dict"));
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.Button2->click();
    }

    void selectSecondRow() {
        const QRect place = form.ListBox1->visualRect(form.ListBox1->model()->index(1, 0));
        QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, place.center());
    }

    void append(const std::string& lines) const {
        std::ofstream(dir.path() / "dict.txt", std::ios::app | std::ios::binary) << lines;
    }

    // Add of a word the file holds to a list that shows it twice: the warning, then the reload;
    // `duringWarning` runs while the warning is up, before the reload.
    void addPresentWordAfterSecondOpen(const std::function<void()>& duringWarning) {
        form.Button2->click();
        form.Edit1->setText(QStringLiteral("w1000000"));
        NextBox warning(Qt::Key_Return, duringWarning);
        form.Button1->click();
        EXPECT_TRUE(warning.seen);
    }

    TempDir dir;
    CurrentFolder here{dir.path()};
    SlowFiles files;
    TForm1 form{files};
};

TEST_P(RefusedDeleteTest, theNextDeleteWorks) {
    GetParam().arrange(*this);
    files.slow = false;
    const std::string named = form.ComboBox1->currentText().toStdString() + ".txt";
    const std::string now = dir.read(named);

    selectSecondRow();
    NextBox refusal;
    form.Button3->click();

    if (GetParam().refused) {
        ASSERT_TRUE(refusal.seen);
        EXPECT_EQ(refusal.seen->text, QStringLiteral("Список не совпадал с файлом словаря и прочитан из него "
                                                     "заново. Выберите слово ещё раз"));
        EXPECT_EQ(dir.read(named), now);
        EXPECT_EQ(listedWords(form), wordsOf(now));
        EXPECT_EQ(viewSelection(form), std::nullopt);
        selectSecondRow();
        NextBox none;
        form.Button3->click();
        EXPECT_FALSE(none.seen);
    } else {
        EXPECT_FALSE(refusal.seen);
    }

    std::string rest = now;
    const std::size_t second = rest.find("\r\n") + 2;
    rest.erase(second, rest.find("\r\n", second) + 2 - second);
    EXPECT_EQ(dir.read(named), rest);
    EXPECT_EQ(listedWords(form), wordsOf(rest));
}

INSTANTIATE_TEST_SUITE_P(
    Delete, RefusedDeleteTest,
    testing::Values(
        Cause{"appendedByAnotherProgram", [](RefusedDeleteTest& test) { test.append("w2000000\r\n"); }},
        Cause{"openedAgainAfterAChange",
              [](RefusedDeleteTest& test) {
                  test.append("w2000000\r\n");
                  test.form.Button2->click();
              }},
        Cause{"nameChangedAfterOpen",
              [](RefusedDeleteTest& test) { test.form.ComboBox1->setEditText(QStringLiteral("other")); }},
        Cause{"addFailedAndWasCutBack",
              [](RefusedDeleteTest& test) {
                  test.files.failAt(Call::Fsync, test.files.calls(Call::Fsync) + 1, EIO);
                  test.form.Edit1->setText(QStringLiteral("w2000000"));
                  NextBox error;
                  test.form.Button1->click();
                  EXPECT_TRUE(error.seen);
              }},
        Cause{"reloadFailed",
              [](RefusedDeleteTest& test) {
                  // Watched for once the warning is up, so that it is the reload's box that it sees.
                  std::optional<NextBox> error;
                  test.addPresentWordAfterSecondOpen([&] {
                      test.files.failAt(Call::Read, test.files.calls(Call::Read) + 1, EIO);
                      error.emplace();
                  });
                  EXPECT_TRUE(error && error->seen);
              }},
        Cause{"reloadCancelled",
              [](RefusedDeleteTest& test) {
                  const NextProgressDialog cancel = cancelWhenUp();
                  test.addPresentWordAfterSecondOpen([&test] { test.files.slow = true; });
                  EXPECT_LT(listedWords(test.form).size(), wordsOf(kDictionary).size());
              }},
        // The file still holds the word, and the list shows it again: nothing to refuse.
        Cause{"deleteCancelled",
              [](RefusedDeleteTest& test) {
                  test.selectSecondRow();
                  test.files.slow = true;
                  const NextProgressDialog cancel = cancelWhenUp();
                  test.form.Button3->click();
                  EXPECT_EQ(test.dir.read("dict.txt"), kDictionary);
              },
              false}),
    RowName{});

}  // namespace
