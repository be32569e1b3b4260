#include "Cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// One direction of conversion, opened once for the program's life: opening costs far more than
// converting the few words that a view paints at a time.
class Converter {
  public:
    Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {
        // iconv_open reports failure as (iconv_t)-1; there is no other way to test for it.
        if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(descriptor_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in` whole. Where an input byte starts a sequence without a counterpart, gives false
    // unless `replacement` is set, which then stands for that one byte.
    bool convert(std::string_view in, std::string& out, std::optional<std::string_view> replacement) {
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a non-const input pointer but never writes through it.
        char* from = const_cast<char*>(in.data());
        std::size_t fromLeft = in.size();
        while (fromLeft > 0) {
            char chunk[256];
            char* to = chunk;
            std::size_t toLeft = sizeof chunk;
            const std::size_t converted = iconv(descriptor_, &from, &fromLeft, &to, &toLeft);
            out.append(chunk, static_cast<std::size_t>(to - chunk));
            if (converted != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off at the end of the input.
            if (!replacement) return false;
            out.append(*replacement);
            ++from;
            --fromLeft;
        }
        return true;
    }

  private:
    iconv_t descriptor_;
};

}  // namespace

std::optional<std::string> utf8ToCp1251(std::string_view text) {
    static Converter encoder("WINDOWS-1251", "UTF-8");
    std::string bytes;
    if (!encoder.convert(text, bytes, std::nullopt)) return std::nullopt;
    return bytes;
}

std::string cp1251ToUtf8(std::string_view bytes) {
    static Converter decoder("UTF-8", "WINDOWS-1251");
    std::string text;
    decoder.convert(bytes, text, kReplacementCharacter);
    return text;
}
