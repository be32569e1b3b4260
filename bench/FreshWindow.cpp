// A user's first click in a process of its own: the program's window starts, paints, the dictionary
// name is typed, and after a pause such as a user takes, "Открыть" is clicked. The time from the click
// to the list's next paint is the first Open of a process that has read nothing yet, with the CPU
// time that the process took meanwhile, on all its threads; its memory is counted over the empty
// window beside the budget the list may take, and then the command given runs in the same process:
//   open N     the CPU time the process takes in the second after the list painted, beside a second
//              before the click, then N more Opens, each in a fresh window of this process: the
//              warm Open
//   add        Add of a word that the dictionary does not hold, to the opened list
//   delete     Delete of the list's middle row
//   dialog     (in place of the first Open's figures after it) how the progress dialog was drawn: the
//              longest time it went undrawn, and when it first showed each step of the Open
//   cancel STEP  the first Open with the dialog's Cancel clicked half way through STEP (read, fill
//              or sort), when it was clicked and the time from that click to the Open's end, with
//              the rows listed afterwards
// Each figure is printed as "name value" on a line of its own; a figure that could not be taken is
// left out, and a "failure" line says why.
//
// Usage: fresh_window DICTIONARY open [N] | add | delete | dialog | cancel STEP
//        (from the dictionary's folder)

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DialogPaints.h"
#include "ModalWatch.h"
#include "PaintWait.h"
#include "ProcessMemory.h"
#include "memory/MemoryBudget.h"
#include "window/ApplicationSetUp.h"
#include "window/FixedRowListView.h"
#include "window/ListFirstPaint.h"
#include "window/Unit1.h"

namespace {

// Long enough for whatever Qt does once a window is up to be done before the click, as it is by the
// time a user has read the window.
constexpr int kUserPauseMs = 300;

// The CPU time of the whole process so far, all its threads.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void printMs(const std::string& name, double milliseconds) {
    std::printf("%s %.3f\n", name.c_str(), milliseconds);
}

void printCount(const std::string& name, std::uint64_t count) {
    std::printf("%s %llu\n", name.c_str(), static_cast<unsigned long long>(count));
}

// What the process holds over `empty` bytes.
std::uint64_t over(std::uint64_t bytes, std::uint64_t empty) { return bytes > empty ? bytes - empty : 0; }

[[noreturn]] void fail(const std::string& why) {
    std::printf("failure %s\n", why.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

int rows(TForm1& window) { return window.ListBox1->model()->rowCount(); }

// The program's window as the user meets it: shown, painted, the dictionary name typed, and a pause.
std::unique_ptr<TForm1> readyWindow(const QString& dictionary) {
    auto window = std::make_unique<TForm1>();
    window->show();
    if (!waitForPaint(*window->ListBox1->viewport())) fail("the window did not paint");
    window->ComboBox1->setCurrentText(dictionary);
    letEventsRun(kUserPauseMs);
    return window;
}

// Clicks `button` and returns the milliseconds until the list has painted the outcome. A message box
// on the way ends the process with its text; the progress dialog is reported, and timed with the rest.
double clickToPaint(TForm1& window, QPushButton& button, ModalWatch& watch, std::string_view command) {
    watch.arm();
    QElapsedTimer clock;
    clock.start();
    button.click();
    if (watch.boxText())
        fail(std::string(command) + " showed a message box: " + watch.boxText()->toStdString());
    if (!waitForPaint(*window.ListBox1->viewport())) fail(std::string(command) + ": the list did not paint");
    const double milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (const auto dialogMs = watch.dialogShownAfterMs())
        printCount(std::string(command) + "_dialog_ms", static_cast<std::uint64_t>(*dialogMs));
    return milliseconds;
}

// The first Open of this process, with the CPU time and memory it takes over the empty window, and
// the budget that the list's memory then has: worked out as the Open works it out, with no list block
// yet.
void firstOpen(TForm1& window, ModalWatch& watch) {
    printCount("budget_bytes", memoryBudgetBytes());
    const std::uint64_t empty = residentBytes();
    resetPeakResident();
    const double cpu = cpuMs();
    printMs("open_ms", clickToPaint(window, *window.Button2, watch, "open"));
    printMs("open_cpu_ms", cpuMs() - cpu);
    printCount("held_bytes", over(residentBytes(), empty));
    printCount("peak_bytes", over(peakResidentBytes(), empty));
    printCount("rows", static_cast<std::uint64_t>(rows(window)));
}

// The CPU time the process takes in a second of letting events run.
double secondsCpuMs() {
    const double cpu = cpuMs();
    letEventsRun(1000);
    return cpuMs() - cpu;
}

// What the process does once the list has painted and the user reads it, beside what the window takes
// in a second before the click: nothing more, if nothing is left of the Open.
void afterPaint(double idleCpuMs) {
    printMs("idle_cpu_ms", idleCpuMs);
    printMs("after_paint_cpu_ms", secondsCpuMs());
}

// How the progress dialog was drawn while the first Open ran, and when it showed each step first.
void printDialog(const DialogPaints& paints) {
    if (const auto gap = paints.longestGapMs()) printCount("dialog_gap_ms", static_cast<std::uint64_t>(*gap));
    printCount("dialog_paints", paints.paints().size());
    for (const auto step : {DialogPaints::Step::Read, DialogPaints::Step::Fill, DialogPaints::Step::Sort}) {
        const auto first = std::find_if(paints.paints().begin(), paints.paints().end(),
                                        [&](const DialogPaints::Paint& paint) { return paint.step == step; });
        if (first != paints.paints().end())
            printCount("step_" + DialogPaints::nameOf(step).toStdString() + "_ms",
                       static_cast<std::uint64_t>(first->afterMs));
    }
}

// The first Open with the dialog watched from the click, Cancel clicked half way through `cancelIn`
// when given.
void watchedOpen(TForm1& window, ModalWatch& watch, std::optional<DialogPaints::Step> cancelIn) {
    DialogPaints paints;
    if (cancelIn) paints.cancelHalfWayThrough(*cancelIn);
    QElapsedTimer clock;
    clock.start();
    watch.arm();
    window.Button2->click();
    const qint64 ended = clock.elapsed();
    if (watch.boxText()) fail("open showed a message box: " + watch.boxText()->toStdString());
    printCount("open_ms", static_cast<std::uint64_t>(ended));
    printDialog(paints);
    if (cancelIn && paints.cancelledIn()) {
        std::printf("cancel_step %s\n", DialogPaints::nameOf(*paints.cancelledIn()).toStdString().c_str());
        printCount("cancel_at_ms", static_cast<std::uint64_t>(*paints.cancelledAfterMs()));
        printCount("cancel_ms", static_cast<std::uint64_t>(ended - *paints.cancelledAfterMs()));
    }
    printCount("rows", static_cast<std::uint64_t>(rows(window)));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void warmOpens(std::unique_ptr<TForm1> window, const QString& dictionary, int count, ModalWatch& watch) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        // Open adds to what is listed, so each Open gets a window that lists nothing yet. The window
        // before goes first, with its list: an Open beside a list still held would pay for fresh
        // memory as the first did, and measure nothing warm.
        window.reset();
        window = readyWindow(dictionary);
        times.push_back(clickToPaint(*window, *window->Button2, watch, "warm_open"));
    }
    if (!times.empty()) printMs("warm_open_ms", median(times));
}

// Runs `command`'s button on the opened list and checks that the list changed by `change` rows.
void change(TForm1& window, QPushButton& button, int change, ModalWatch& watch, std::string_view command) {
    const int before = rows(window);
    letEventsRun(kUserPauseMs);
    const std::uint64_t empty = residentBytes();
    resetPeakResident();
    printMs(std::string(command) + "_ms", clickToPaint(window, button, watch, command));
    printCount(std::string(command) + "_peak_bytes", over(peakResidentBytes(), empty));
    if (rows(window) != before + change) fail(std::string(command) + " left the list with a wrong count");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc >= 3 ? argv[2] : "";
    const auto cancelStep = command == "cancel" && argc >= 4
                                ? DialogPaints::stepNamed(QString::fromLatin1(argv[3]))
                                : std::nullopt;
    if (argc < 3 || (command != "open" && command != "add" && command != "delete" && command != "dialog" &&
                     !cancelStep)) {
        std::fputs(
            "usage: fresh_window DICTIONARY open [N] | add | delete | dialog | cancel read|fill|sort\n",
            stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setUpApplication();
    ModalWatch watch;
    const QString dictionary = QString::fromLocal8Bit(argv[1]);

    auto window = readyWindow(dictionary);
    // As the program does, once its window has painted.
    giveWindowsTheIcon();
    readyListForItsFirstPaint(*window->ListBox1);
    if (const auto failure = openConversions()) fail(*failure);
    if (command == "dialog" || command == "cancel") {
        watchedOpen(*window, watch, cancelStep);
        std::fflush(stdout);
        std::_Exit(0);
    }
    const double idleCpuMs = command == "open" ? secondsCpuMs() : 0.0;
    firstOpen(*window, watch);
    if (rows(*window) == 0) fail("Open listed no words");
    if (command == "open") {
        afterPaint(idleCpuMs);
        warmOpens(std::move(window), dictionary, argc > 3 ? std::atoi(argv[3]) : 0, watch);
    } else if (command == "add") {
        // Latin letters: never among the generated words, so the Add appends.
        window->Edit1->setText(QStringLiteral("added"));
        change(*window, *window->Button1, +1, watch, "add");
    } else {
        FixedRowListView& list = *window->ListBox1;
        // The user's click on a row, which selects it in the list.
        list.setCurrentIndex(list.model()->index(rows(*window) / 2, 0));
        change(*window, *window->Button3, -1, watch, "delete");
    }
    std::fflush(stdout);
    // The process's teardown is no part of what is measured.
    std::_Exit(0);
}
