/*
 * Pins the code and text of each IoResult in the table and shows that check() raises it in an
 * EInOutError with the same code, text and result. Results are made from errno values by
 * ioResultFromErrno, taken from named constants, or built from a bare code. A code does not settle
 * the text: 11 reads "I/O error 11" when it comes from EWOULDBLOCK, but "File is in use by another
 * program" as kFileInUse. A last test covers success.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "files/IoResult.h"
#include "support/RowName.h"

namespace {

// `code` and `text` are expected apart from each other because rows may agree in one and differ in
// the other: EISCONN and IoResult{106} both have code 106, yet only the second reads "Invalid
// numeric input".
struct ResultCase {
    std::string name;
    IoResult result;
    int code;
    std::string text;
};

[[maybe_unused]] void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class IoResultText : public testing::TestWithParam<ResultCase> {};

// An exception of another type is not caught below, and GoogleTest then reports the case as
// failed.
TEST_P(IoResultText, carriesCodeAndText_raisedByCheck) {
    const ResultCase& c = GetParam();
    EXPECT_EQ(c.result.code, c.code);
    EXPECT_EQ(c.result.text(), c.text);
    try {
        check(c.result);
        ADD_FAILURE() << "check() did not raise";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.what(), c.text);
        // The result is compared as well as its code, since 12 stands for both ENOMEM and
        // kDictionaryTooLarge.
        EXPECT_EQ(error.result(), c.result);
    }
}

// Linux numbers some system errors like the table's own codes (EIO is 5, ENETUNREACH 101): those are
// shown by number, never under the table's text.
INSTANTIATE_TEST_SUITE_P(
    Codes, IoResultText,
    testing::Values(
        ResultCase{"enoent", ioResultFromErrno(ENOENT), 2, "File not found"},
        ResultCase{"enotdir", ioResultFromErrno(ENOTDIR), 3, "Invalid filename"},
        ResultCase{"enametoolong", ioResultFromErrno(ENAMETOOLONG), 3, "Invalid filename"},
        ResultCase{"emfile", ioResultFromErrno(EMFILE), 4, "Too many open files"},
        ResultCase{"enfile", ioResultFromErrno(ENFILE), 4, "Too many open files"},
        ResultCase{"eacces", ioResultFromErrno(EACCES), 5, "File access denied"},
        ResultCase{"eperm", ioResultFromErrno(EPERM), 5, "File access denied"},
        ResultCase{"erofs", ioResultFromErrno(EROFS), 5, "File access denied"},
        ResultCase{"enospc", ioResultFromErrno(ENOSPC), 101, "Disk full"},
        ResultCase{"edquot", ioResultFromErrno(EDQUOT), 101, "Disk full"},
        ResultCase{"eio_isNotAccessDenied", ioResultFromErrno(EIO), 5, "I/O error 5"},
        ResultCase{"esrch_isNotInvalidFilename", ioResultFromErrno(ESRCH), 3, "I/O error 3"},
        ResultCase{"enetdown_isNotReadBeyondEnd", ioResultFromErrno(ENETDOWN), 100, "I/O error 100"},
        ResultCase{"enetunreach_isNotDiskFull", ioResultFromErrno(ENETUNREACH), 101, "I/O error 101"},
        ResultCase{"eisconn_isNotNumericInput", ioResultFromErrno(EISCONN), 106, "I/O error 106"},
        ResultCase{"efbig_isNotEndlessFile", ioResultFromErrno(EFBIG), 27, "I/O error 27"},
        ResultCase{"ewouldblock_isNotFileInUse", ioResultFromErrno(EWOULDBLOCK), 11, "I/O error 11"},
        ResultCase{"estale_isNotFileChanged", ioResultFromErrno(ESTALE), 116, "I/O error 116"},
        ResultCase{"enomem_isNotDictionaryTooLarge", ioResultFromErrno(ENOMEM), 12, "I/O error 12"},
        ResultCase{"einval", ioResultFromErrno(EINVAL), 22, "I/O error 22"},
        ResultCase{"readBeyondEnd", kReadBeyondEnd, 100, "Read beyond end of file"},
        ResultCase{"fileNotOpen", kFileNotOpen, 103, "I/O error 103"},
        ResultCase{"endlessFile", kEndlessFile, 27, "File grows without end"},
        ResultCase{"fileInUse", kFileInUse, 11, "File is in use by another program"},
        ResultCase{"fileChanged", kFileChanged, 116, "File was changed by another program"},
        ResultCase{"dictionaryTooLarge", kDictionaryTooLarge, 12,
                   "Dictionary is too large for the memory available"},
        ResultCase{"invalidNumericInput", IoResult{106}, 106, "Invalid numeric input"}),
    RowName{});

// An errno of 0 means no error, so it must give a result that has not failed. The table holds
// failures alone, so only this test would notice a check() that raised on success too.
TEST(IoResultSuccess, noErrno_isSuccessAndCheckIsSilent) {
    const IoResult result = ioResultFromErrno(0);
    EXPECT_FALSE(result.failed());
    EXPECT_NO_THROW(check(result));
}

}  // namespace
