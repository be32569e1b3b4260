// The four commands on the window state without a window: the cost of the word list and the file
// steps alone, which the window's figures build on.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "commands/Commands.h"
#include "list/WordSort.h"
#include "support/MemoryWindowState.h"

namespace {

void openCommand(benchmark::State& state) {
    if (!dictionaryGenerated(state)) return;
    MemoryWindowState window;
    window.name = dictionaryName(state.range(0));
    const std::uint64_t empty = startMemoryCount();
    for (auto _ : state) {
        state.PauseTiming();
        window.list.clear();
        state.ResumeTiming();
        openDictionary(window, FileSystem::system());
    }
    reportMemory(state, empty);
}

// Open with its sort on the calling thread alone: the figure beside the one that threads help.
void openCommandOneThread(benchmark::State& state) {
    setSortThreads(1);
    openCommand(state);
    setSortThreads(0);
}

void addCommand(benchmark::State& state) {
    MemoryWindowState window;
    window.name = workingCopy(state.range(0), "add");
    openDictionary(window, FileSystem::system());
    int serial = 0;
    const std::uint64_t before = startMemoryCount();
    for (auto _ : state) {
        // Latin letters: never among the generated words, so every Add appends.
        window.typed = "added" + std::to_string(++serial);
        addWord(window, FileSystem::system());
    }
    reportMemory(state, before);
    if (!window.warnings.empty()) state.SkipWithError("Add warned");
}

void deleteCommand(benchmark::State& state) {
    MemoryWindowState window;
    window.name = workingCopy(state.range(0), "delete");
    openDictionary(window, FileSystem::system());
    const std::uint64_t before = startMemoryCount();
    for (auto _ : state) {
        window.list.select(window.list.count() / 2);
        deleteSelectedWord(window, FileSystem::system());
    }
    reportMemory(state, before);
    if (!window.warnings.empty()) state.SkipWithError("Delete warned");
}

void findCommand(benchmark::State& state) {
    MemoryWindowState window;
    window.name = dictionaryName(state.range(0));
    openDictionary(window, FileSystem::system());
    const std::vector<std::string> targets = sampleWords(state.range(0), 4096);
    std::size_t next = 0;
    const std::uint64_t before = startMemoryCount();
    for (auto _ : state) {
        window.typed = targets[next++ % targets.size()];
        findWord(window);
    }
    reportMemory(state, before);
    if (!window.warnings.empty()) state.SkipWithError("Find missed a listed word");
}

}  // namespace

BENCHMARK(openCommand)->Apply(dictionarySizes)->Arg(kLargeDictionary);
BENCHMARK(openCommandOneThread)->Arg(1'000'000)->Arg(kLargeDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(addCommand)->Apply(dictionarySizes);
BENCHMARK(deleteCommand)->Apply(dictionarySizes);
BENCHMARK(findCommand)->Apply(dictionarySizes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
