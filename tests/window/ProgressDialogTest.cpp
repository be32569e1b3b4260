#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "FormTesting.h"
#include "support/RowName.h"
#include "support/ServedFileSystem.h"
#include "support/TempDir.h"
#include "window/ProgressDialog.h"
#include "window/Unit1.h"

namespace {

constexpr unsigned long kPastHalfASecondMs = 600;
// Past the time between two refreshes of a dialog that is up.
constexpr unsigned long kPastARefreshMs = 50;

// The progress dialog of `window`'s commands, if one was ever made.
QDialog* progressDialogOf(const QWidget& window) {
    for (auto* dialog : window.findChildren<QDialog*>()) {
        if (dialog->findChild<QProgressBar*>()) return dialog;
    }
    return nullptr;
}

QStringList labelsOf(const QDialog& dialog) {
    QStringList texts;
    for (const auto* label : dialog.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

// An event queued on construction, which notes when the event loop has run it.
class QueuedEvent {
  public:
    QueuedEvent() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { ran = true; });
        timer_.start(0);
    }

    bool ran = false;

  private:
    QTimer timer_;
};

class ProgressDialogTest : public testing::Test {
  protected:
    ProgressDialogTest() { progress.start(); }

    // Runs the command's first block and then, half a second later, its second, which brings the
    // dialog up. Where none comes, this throws, which fails the test.
    QDialog& bringUp() {
        progress.advance("dict.txt", 1, 4096);
        QTest::qSleep(kPastHalfASecondMs);
        progress.advance("dict.txt", 1024, 4096);
        QDialog* dialog = progressDialogOf(window);
        if (!dialog || !dialog->isVisible())
            throw std::runtime_error("half a second of work showed no dialog");
        return *dialog;
    }

    QWidget window;
    ProgressDialog progress{window};
};

TEST_F(ProgressDialogTest, shortWork_showsNothingAndProcessesNoEvent) {
    const QueuedEvent event;
    for (std::uint64_t done = 1; done <= 100; ++done) progress.advance("dict.txt", done * 100, 10000);
    EXPECT_EQ(progressDialogOf(window), nullptr);
    EXPECT_FALSE(event.ran);
}

// The dialog comes only once the command has run half a second: the clock read here starts before
// the command's, so it has run at least as long whenever the dialog comes up.
TEST_F(ProgressDialogTest, workUnderHalfASecond_showsNoDialog) {
    QElapsedTimer clock;
    clock.start();
    progress.start();
    for (std::uint64_t done = 1; !progressDialogOf(window); ++done) {
        ASSERT_LT(clock.elapsed(), 5000) << "no dialog came in five seconds";
        QTest::qSleep(10);
        progress.advance("dict.txt", done, 10000);
    }
    EXPECT_GE(clock.elapsed(), 500);
}

TEST_F(ProgressDialogTest, longWork_showsModalDialogWithFileNameAndBytes) {
    const QueuedEvent event;
    QDialog& dialog = bringUp();
    EXPECT_TRUE(event.ran);
    EXPECT_EQ(dialog.parentWidget(), &window);
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(labelsOf(dialog), QStringList({"dict.txt", "1\u00A0024 из 4\u00A0096 байт"}));
    const QProgressBar& bar = *dialog.findChild<QProgressBar*>();
    EXPECT_EQ(bar.value() * 4, bar.maximum());

    // A file that gives more than its size said has no end to show.
    QTest::qSleep(kPastARefreshMs);
    progress.advance("dict.txt", 5000, 4096);
    EXPECT_EQ(labelsOf(dialog), QStringList({"dict.txt", "5\u00A0000 байт"}));
    EXPECT_EQ(bar.maximum(), 0);

    progress.hide();
    EXPECT_FALSE(dialog.isVisible());
    progress.advance("dict.txt", 6000, 8192);
    EXPECT_FALSE(dialog.isVisible()) << "the next half second starts after the dialog went down";
}

// A wait for a file that another program holds shows as a wait, not as bytes, and can be stopped.
TEST_F(ProgressDialogTest, longWaitForAFile_showsTheFileInUseAndCanBeStopped) {
    progress.waitingForFile("dict.txt", std::nullopt);
    EXPECT_EQ(progressDialogOf(window), nullptr);
    QTest::qSleep(kPastHalfASecondMs);
    progress.waitingForFile("dict.txt", std::nullopt);
    QDialog* dialog = progressDialogOf(window);
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(labelsOf(*dialog), QStringList({"dict.txt", "Файл занят другой программой, ожидание…"}));
    EXPECT_EQ(dialog->findChild<QProgressBar*>()->maximum(), 0);

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_THROW(progress.waitingForFile("dict.txt", std::nullopt), CommandCancelled);
}

struct CancelWay {
    const char* name;
    std::function<void(QDialog&)> press;
};

void PrintTo(const CancelWay& row, std::ostream* out) { *out << row.name; }

class CancelWays : public ProgressDialogTest, public testing::WithParamInterface<CancelWay> {};

// The dialog's one button, Cancel; a dialog with other buttons throws, which fails the test.
QPushButton& cancelButtonOf(QDialog& dialog) {
    const auto buttons = dialog.findChildren<QPushButton*>();
    if (buttons.size() != 1 || buttons.front()->text() != QStringLiteral("Отмена"))
        throw std::runtime_error("the dialog's buttons are not Cancel alone");
    return *buttons.front();
}

TEST_P(CancelWays, stopTheCommandAtItsNextBlock) {
    QDialog& dialog = bringUp();
    GetParam().press(dialog);
    EXPECT_THROW(progress.advance("dict.txt", 2048, 4096), CommandCancelled);
}

TEST_P(CancelWays, doNothingOnceCancellingEnded) {
    QDialog& dialog = bringUp();
    progress.endCancelling();
    EXPECT_TRUE(cancelButtonOf(dialog).isHidden());
    GetParam().press(dialog);
    EXPECT_NO_THROW(progress.advance("dict.txt", 2048, 4096));
    EXPECT_TRUE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, CancelWays,
    testing::Values(CancelWay{"cancelButton", [](QDialog& dialog) { cancelButtonOf(dialog).click(); }},
                    CancelWay{"escape", [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
                    CancelWay{"closeButton", [](QDialog& dialog) { dialog.close(); }}),
    RowName{});

// The lines "10" to "49".
std::string fortyLines() {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += std::to_string(10 + i) + "\r\n";
    return lines;
}

// The window with dict.txt served one line a read, each read taking 25 ms while `slow` is set: 40
// lines take a second.
class SlowWindow : public testing::Test {
  protected:
    SlowWindow() {
        form.ComboBox1->setEditText(QStringLiteral("dict"));
        form.show();
    }

    const std::string lines = fortyLines();
    bool slow = false;
    ServedFileSystem served{"dict.txt", lines.size(),
                            [this, serve = ServedFileSystem::sourceOf(lines)](std::uint64_t offset,
                                                                              char* bytes, std::size_t size) {
                                if (slow) QTest::qSleep(25);
                                return serve(offset, bytes, size);
                            },
                            4};
    TForm1 form{served};
};

TEST_F(SlowWindow, cancelledOpen_leavesTheListAndBlocksTheWindowWhileUp) {
    form.Button2->click();
    const QStringList before = listedWords(form);
    ASSERT_EQ(before.size(), 40);
    EXPECT_EQ(progressDialogOf(form), nullptr) << "a fast Open showed the dialog";

    slow = true;
    QStringList seen;
    const NextProgressDialog cancel([&](QDialog& dialog) {
        seen = labelsOf(dialog);
        // Find, clicked as a user would, must not run while the dialog is up.
        const QPoint findButton = form.Button4->mapTo(&form, form.Button4->rect().center());
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, findButton);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    NextBox box;
    form.Button2->click();

    ASSERT_FALSE(seen.isEmpty()) << "the slow Open showed no dialog";
    EXPECT_EQ(seen.front(), QStringLiteral("dict.txt"));
    EXPECT_EQ(listedWords(form), before);
    EXPECT_EQ(form.Edit2->text(), QString());
    EXPECT_FALSE(progressDialogOf(form)->isVisible());
    EXPECT_FALSE(box.seen);
}

// Add's scan finds the word, and its warning comes with the progress dialog down, not stacked on it.
TEST_F(SlowWindow, warningAfterALongScan_comesWithTheDialogDown) {
    slow = true;
    form.Edit1->setText(QStringLiteral("10"));
    std::optional<bool> dialogUp;
    NextBox box(Qt::Key_Return, [&] {
        dialogUp = progressDialogOf(form) && progressDialogOf(form)->isVisible();
        // The reload after the warning is no part of this, and need not take a second.
        slow = false;
    });
    form.Button1->click();

    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->text, QStringLiteral("Слово уже есть в словаре"));
    EXPECT_EQ(dialogUp, false);
    EXPECT_NE(progressDialogOf(form), nullptr) << "the scan showed no dialog";
    EXPECT_EQ(listedWords(form).size(), 40);
}

TEST(EndlessFile, openInTheWindow_endsWithTheErrorBox) {
    TempDir dir;
    CurrentFolder here{dir.path()};
    std::filesystem::create_symlink("/proc/self/pagemap", dir.path() / "dict.txt");
    TForm1 form;
    form.ComboBox1->setEditText(QStringLiteral("dict"));
    NextBox box;
    form.Button2->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->text, QStringLiteral("File grows without end."));
}

}  // namespace
