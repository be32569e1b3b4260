#include "window/Cp1251.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// One direction of conversion, opened once for the program's life: opening costs far more than
// converting the few words that a view paints at a time.
class Conversion {
  public:
    // Takes an open descriptor and closes it when destroyed.
    explicit Conversion(iconv_t descriptor) : descriptor_(descriptor) {}
    ~Conversion() { iconv_close(descriptor_); }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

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

// The conversion from `from` to `to`, or none with `failure` set to the reason; a reason set before
// is kept, as the first failure says most.
std::unique_ptr<Conversion> openConversion(ConversionOpener open, const char* to, const char* from,
                                           std::optional<std::string>& failure) {
    const iconv_t descriptor = open(to, from);
    // iconv_open reports failure as (iconv_t)-1; there is no other way to test for it.
    if (descriptor != reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return std::make_unique<Conversion>(descriptor);
    }
    if (!failure) failure = std::strerror(errno);
    return nullptr;
}

// Both directions or neither, so that what the window shows can be typed back.
struct Conversions {
    std::unique_ptr<Conversion> encoder;
    std::unique_ptr<Conversion> decoder;
};

Conversions& conversions() {
    static Conversions opened;
    return opened;
}

}  // namespace

std::optional<std::string> openCp1251Conversions(ConversionOpener open) {
    std::optional<std::string> reason;
    std::unique_ptr<Conversion> encoder = openConversion(open, "WINDOWS-1251", "UTF-8", reason);
    std::unique_ptr<Conversion> decoder = openConversion(open, "UTF-8", "WINDOWS-1251", reason);
    if (!reason) {
        conversions() = {std::move(encoder), std::move(decoder)};
        return std::nullopt;
    }
    conversions() = {};
    return "Cannot convert between Windows-1251 and UTF-8 (" + *reason +
           "): the C library's character-set modules may be missing. Of the words, only Latin letters, "
           "digits and signs can be shown and typed; other letters show as question marks";
}

std::optional<std::string> utf8ToCp1251(std::string_view text) {
    Conversion* encoder = conversions().encoder.get();
    if (!encoder) {
        if (!std::all_of(text.begin(), text.end(), isAscii)) return std::nullopt;
        return std::string(text);
    }
    std::string bytes;
    if (!encoder->convert(text, bytes, std::nullopt)) return std::nullopt;
    return bytes;
}

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string text;
    Conversion* decoder = conversions().decoder.get();
    if (!decoder) {
        text = bytes;
        const auto notAscii = [](char byte) { return !isAscii(byte); };
        std::replace_if(text.begin(), text.end(), notAscii, '?');
        return text;
    }
    decoder->convert(bytes, text, kReplacementCharacter);
    return text;
}
