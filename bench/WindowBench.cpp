// The commands through the real window on Qt's offscreen platform, each timed from its button's click
// to the list's next paint: what the user waits for.

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "ModalWatch.h"
#include "PaintWait.h"
#include "window/ApplicationSetUp.h"
#include "window/Cp1251.h"
#include "window/FixedRowListView.h"
#include "window/Unit1.h"

namespace {

// A shown window, painted once, its dictionary name set to `dictionary`.
std::unique_ptr<TForm1> shownWindow(const std::string& dictionary) {
    auto window = std::make_unique<TForm1>();
    window->ComboBox1->setCurrentText(QString::fromStdString(dictionary));
    window->show();
    waitForPaint(*window->ListBox1->viewport());
    return window;
}

// Clicks `button` and waits for the list to paint the outcome. A message box ends the benchmark, not
// the run; the progress dialog is counted, and timed with the rest.
void clickAndPaint(benchmark::State& state, TForm1& window, QPushButton& button) {
    static ModalWatch watch;
    watch.arm();
    button.click();
    if (watch.boxText()) {
        state.SkipWithError(("a message box: " + watch.boxText()->toStdString()).c_str());
    } else if (!waitForPaint(*window.ListBox1->viewport())) {
        state.SkipWithError("the list did not paint");
    }
    // Set by every benchmark, shown or not: the CSV report needs the same counters in every row.
    state.counters["dialogs"] += watch.dialogShownAfterMs() ? 1 : 0;
}

void windowOpen(benchmark::State& state) {
    if (!dictionaryGenerated(state)) return;
    const std::string dictionary = dictionaryName(state.range(0));
    const std::uint64_t before = startMemoryCount();
    for (auto _ : state) {
        state.PauseTiming();
        // Open adds to what is listed, so every click gets a window that lists nothing yet.
        auto window = shownWindow(dictionary);
        state.ResumeTiming();
        clickAndPaint(state, *window, *window->Button2);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    reportMemory(state, before);
}

// The memory that a loaded dictionary holds over the shown window: one Open in a fresh window, then
// a few Adds, whose reloads must leave nothing of the loads before behind.
void windowMemory(benchmark::State& state) {
    if (!dictionaryGenerated(state)) return;
    auto window = shownWindow(workingCopy(state.range(0), "memory"));
    const std::uint64_t empty = startMemoryCount();
    for (auto _ : state) {
        clickAndPaint(state, *window, *window->Button2);
        for (int serial = 1; serial <= 3; ++serial) {
            window->Edit1->setText(QStringLiteral("added%1").arg(serial));
            clickAndPaint(state, *window, *window->Button1);
        }
    }
    reportMemory(state, empty);
}

void windowAdd(benchmark::State& state) {
    auto window = shownWindow(workingCopy(state.range(0), "add"));
    clickAndPaint(state, *window, *window->Button2);
    int serial = 0;
    const std::uint64_t before = startMemoryCount();
    for (auto _ : state) {
        state.PauseTiming();
        // Latin letters: never among the generated words, so every Add appends.
        window->Edit1->setText(QStringLiteral("added%1").arg(++serial));
        state.ResumeTiming();
        clickAndPaint(state, *window, *window->Button1);
    }
    reportMemory(state, before);
}

void windowDelete(benchmark::State& state) {
    auto window = shownWindow(workingCopy(state.range(0), "delete"));
    clickAndPaint(state, *window, *window->Button2);
    FixedRowListView& list = *window->ListBox1;
    const std::uint64_t before = startMemoryCount();
    for (auto _ : state) {
        state.PauseTiming();
        // The user's click on a row, which selects it in the list.
        list.setCurrentIndex(list.model()->index(list.model()->rowCount() / 2, 0));
        waitForPaint(*list.viewport());
        state.ResumeTiming();
        clickAndPaint(state, *window, *window->Button3);
    }
    reportMemory(state, before);
}

void windowFind(benchmark::State& state) {
    auto window = shownWindow(dictionaryName(state.range(0)));
    clickAndPaint(state, *window, *window->Button2);
    const std::vector<std::string> targets = sampleWords(state.range(0), 4096);
    std::size_t next = 0;
    const std::uint64_t before = startMemoryCount();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string& target = targets[next++ % targets.size()];
        window->Edit1->setText(QString::fromStdString(cp1251ToUtf8(target)));
        state.ResumeTiming();
        clickAndPaint(state, *window, *window->Button4);
    }
    reportMemory(state, before);
}

}  // namespace

BENCHMARK(windowOpen)->Apply(dictionarySizes)->Arg(kLargeDictionary);
BENCHMARK(windowAdd)->Apply(dictionarySizes);
BENCHMARK(windowDelete)->Apply(dictionarySizes);
BENCHMARK(windowFind)->Apply(dictionarySizes);
BENCHMARK(windowMemory)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(kLargeDictionary)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    setUpApplication();
    if (const auto failure = openConversions()) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    return runBenchmarks(argc, argv);
}
