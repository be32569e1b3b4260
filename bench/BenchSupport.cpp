#include "BenchSupport.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "DictionaryFile.h"
#include "FileName.h"
#include "ProcessMemory.h"

std::string dictionaryName(std::int64_t words) { return "words-" + std::to_string(words); }

std::string workingCopy(std::int64_t words, const std::string& purpose) {
    std::string name = purpose + "-" + std::to_string(words);
    std::filesystem::copy_file(dictionaryFileName(dictionaryName(words)), dictionaryFileName(name),
                               std::filesystem::copy_options::overwrite_existing);
    return name;
}

std::vector<std::string> sampleWords(std::int64_t words, std::size_t count) {
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(words));
    DictionaryFile file(dictionaryFileName(dictionaryName(words)));
    check(file.openForReading());
    for (bool end = false; check(file.atEnd(end)), !end;) {
        std::string_view word;
        check(file.readWord(word));
        all.emplace_back(word);
    }
    check(file.close());
    std::mt19937_64 random(6);
    std::uniform_int_distribution<std::size_t> pick(0, all.size() - 1);
    std::vector<std::string> sample;
    for (std::size_t i = 0; i < count; ++i) sample.push_back(all[pick(random)]);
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
    state.counters["held_MiB"] = static_cast<double>(now > baseline ? now - baseline : 0) / kMiB;
    state.counters["peak_MiB"] = static_cast<double>(peakResidentBytes()) / kMiB;
}
