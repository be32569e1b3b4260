// A dictionary that another program keeps locked: the wait shows in the progress dialog, the user
// can stop it there, and a wait that lasts to its end says why the command did nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <ostream>
#include <string>

#include "FormTesting.h"
#include "support/FaultyFileSystem.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Windows1251.h"
#include "window/FixedRowListView.h"
#include "window/Unit1.h"

namespace {

const std::string kAbv = "а\r\nб\r\nв\r\n"_cp1251;

// The write lock that another copy of the program, or any writer, holds on the file while this
// lives: an open file description of its own, so the window's descriptors are kept out.
class LockHeldElsewhere {
  public:
    explicit LockHeldElsewhere(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~LockHeldElsewhere() {
        if (fd_ >= 0) ::close(fd_);
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    bool held = false;

  private:
    int fd_;
};

struct WritingButton {
    const char* name;
    FormButton button;
};

void PrintTo(const WritingButton& row, std::ostream* out) { *out << row.name; }

class BusyFile : public testing::TestWithParam<WritingButton> {
  protected:
    BusyFile() {
        dir.write("dict.txt", kAbv);
        form.ComboBox1->setEditText(QStringLiteral("dict"));
        form.Edit1->setText(QStringLiteral("г"));
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.Button2->click();
        const QRect second = form.ListBox1->visualRect(form.ListBox1->model()->index(1, 0));
        QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, {}, second.center());
    }

    QPushButton& button() { return *(form.*GetParam().button); }

    TempDir dir;
    CurrentFolder here{dir.path()};
    FaultyFileSystem files;
    TForm1 form{files};
};

// Well inside the wait, the dialog says what the command waits for, and Esc ends it with nothing done.
TEST_P(BusyFile, waitShowsInTheDialog_andCancelEndsIt) {
    const LockHeldElsewhere lock(dir.file("dict.txt"));
    ASSERT_TRUE(lock.held);
    QStringList seen;
    const NextProgressDialog cancel([&](QDialog& dialog) {
        for (const auto* label : dialog.findChildren<QLabel*>()) seen << label->text();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    NextBox box;

    button().click();

    EXPECT_EQ(seen, QStringList({"dict.txt", "Файл занят другой программой, ожидание…"}));
    EXPECT_FALSE(box.seen);
    EXPECT_EQ(dir.read("dict.txt"), kAbv);
    EXPECT_EQ(listedWords(form), QStringList({"а", "б", "в"}));
}

// A lock kept for the whole wait of about ten seconds, timed by the file system's clock so that the
// test need not wait as long.
TEST_P(BusyFile, lockKeptForTheWholeWait_endsWithTheText) {
    const LockHeldElsewhere lock(dir.file("dict.txt"));
    ASSERT_TRUE(lock.held);
    files.stopClock();
    NextBox box;

    button().click();

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->text, QStringLiteral("File is in use by another program."));
    EXPECT_GE(files.slept(), std::chrono::seconds(9));
    EXPECT_EQ(dir.read("dict.txt"), kAbv);
}

INSTANTIATE_TEST_SUITE_P(Window, BusyFile,
                         testing::Values(WritingButton{"add", &TForm1::Button1},
                                         WritingButton{"delete", &TForm1::Button3}),
                         RowName{});

}  // namespace
