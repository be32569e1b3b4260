/*
 * Turns the window's dictionary name into a length-limited file handle for the commands.
 */
#include "commands/FileName.h"

namespace {
constexpr std::size_t kFileNameLimit = 25;

// UTF-8 continuation bytes are 10xxxxxx.
bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }
}  // namespace

std::string dictionaryFileName(std::string_view dictionaryName) {
    std::string fileName(dictionaryName);
    // Added before the cut, so it counts too: a 23-character name ends in ".t".
    fileName += ".txt";
    std::size_t characters = 0;
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        if (startsCharacter(fileName[i]) && ++characters > kFileNameLimit) {
            // Byte i starts character 26, so none is split.
            fileName.resize(i);
            break;
        }
    }
    return fileName;
}

DictionaryFile namedDictionary(WindowState& window, FileSystem& fileSystem) {
    return {fileSystem, dictionaryFileName(window.dictionaryName()), &window.progress()};
}
