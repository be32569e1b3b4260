/*
 * Shares the set-up that the benchmarks have in common. runBenchmarks enters the dictionary folder
 * before any benchmark runs, so relative names resolve there. A word count then names its
 * generated file, which workingCopy duplicates for benchmarks that change it and sampleWords reads
 * for words to look up. startMemoryCount goes before the timed loop, and its result is handed to
 * reportMemory after it.
 */
#include "BenchSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "ProcessMemory.h"
#include "commands/EInOutError.h"
#include "commands/FileName.h"
#include "files/FileScan.h"

void dictionarySizes(benchmark::internal::Benchmark* family) {
    for (const std::int64_t words : kDictionarySizes) family->Arg(words);
    family->Unit(benchmark::kMillisecond);
}

std::string dictionaryName(std::int64_t words) { return "words-" + std::to_string(words); }

// SkipWithError only marks the run, so on false the caller must return before its timed loop.
bool dictionaryGenerated(benchmark::State& state) {
    if (std::filesystem::exists(dictionaryFileName(dictionaryName(state.range(0))))) return true;
    state.SkipWithError("the dictionary of this size was not generated");
    return false;
}

// Overwriting the copy undoes an earlier run's changes. It returns a dictionary name such as
// "add-1000", not a path, and throws if the copy fails.
std::string workingCopy(std::int64_t words, const std::string& purpose) {
    std::string name = purpose + "-" + std::to_string(words);
    std::filesystem::copy_file(dictionaryFileName(dictionaryName(words)), dictionaryFileName(name),
                               std::filesystem::copy_options::overwrite_existing);
    return name;
}

std::vector<std::string> sampleWords(std::int64_t words, std::size_t count) {
    // Positions first, then one pass over the file that keeps only their words, so that the sample
    // adds nothing to the memory the benchmark reports.
    std::mt19937_64 random(6);
    std::uniform_int_distribution<std::int64_t> pick(0, words - 1);
    std::vector<std::int64_t> positions(count);
    for (std::int64_t& position : positions) position = pick(random);
    std::sort(positions.begin(), positions.end());
    std::vector<std::string> sample;
    const DictionaryFile file{FileSystem::system(), dictionaryFileName(dictionaryName(words))};
    FileScan scan(file);
    check(scan.open());
    auto next = positions.begin();
    std::int64_t line = 0;
    check(scan.readEachWord([&](std::string_view word) {
        for (; next != positions.end() && *next == line; ++next) sample.emplace_back(word);
        ++line;
    }));
    (void)check(scan.finish());
    if (next != positions.end())
        throw std::runtime_error("the dictionary holds fewer words than its name says");
    // The words were gathered in file order; shuffling keeps lookups from walking the dictionary
    // in sequence.
    std::shuffle(sample.begin(), sample.end(), random);
    return sample;
}

int runBenchmarks(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s DICTIONARY_FOLDER [benchmark options]\n", argv[0]);
        return 2;
    }
    if (::chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    // Drops the folder so the library sees only its options: {program, folder, option} becomes
    // {program, option}, and argc goes from 3 to 2.
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

std::uint64_t startMemoryCount() {
    resetPeakResident();
    return residentBytes();
}

void reportMemory(benchmark::State& state, std::uint64_t baseline) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const std::uint64_t now = residentBytes();
    // The counts are unsigned, so a fall below the baseline reports 0 instead of wrapping. The
    // peak below is the whole process's, with no baseline taken off.
    state.counters["held_MiB"] = static_cast<double>(now > baseline ? now - baseline : 0) / kMiB;
    state.counters["peak_MiB"] = static_cast<double>(peakResidentBytes()) / kMiB;
}
