// Writes a dictionary of random Windows-1251 words to standard output, one per line with CR LF, in
// random order. The same count and seed always give the same bytes, so every run measures the same
// files without any being kept.
//
// Usage: make_dictionary WORDS SEED > FILE

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Windows-1251's Cyrillic letters А..я and Ё, ё: the bytes that real Russian dictionaries hold.
unsigned char letter(std::mt19937_64& random) {
    std::uniform_int_distribution<int> pick(0, 65);
    const int n = pick(random);
    if (n == 64) return 0xA8;
    if (n == 65) return 0xB8;
    return static_cast<unsigned char>(0xC0 + n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_dictionary WORDS SEED > FILE\n", stderr);
        return 2;
    }
    const unsigned long words = std::strtoul(argv[1], nullptr, 10);
    std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
    // 1 + Binomial(24, 1/3): 1 to 25 bytes, 9 on average, most words near the mean.
    std::binomial_distribution<int> extra(24, 1.0 / 3.0);
    std::string out;
    for (unsigned long i = 0; i < words; ++i) {
        const int length = 1 + extra(random);
        for (int j = 0; j < length; ++j) out += static_cast<char>(letter(random));
        out += "\r\n";
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
