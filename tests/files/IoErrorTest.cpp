/*
 * Pins the number and text of each IoError in the table and shows that check() raises it unchanged
 * in an EInOutError. The errors come from two sources: errno values passed through fromErrno, and
 * conditions that IoError names itself. Some share a number but not a text, so the tests look at
 * number, text and the error as a whole. Two short tests cover what the table cannot: errors that
 * must differ, and a success that must not raise.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "commands/EInOutError.h"
#include "files/IoError.h"
#include "support/RowName.h"

namespace {

// One expected outcome; `name` becomes part of the test's name, so it has to be unique in the
// table and hold only letters, digits and underscores.
struct ErrorRow {
    const char* name;
    IoError error;
    // The number the user may be shown beside the text: 0 for none.
    int number;
    std::string text;
};

void PrintTo(const ErrorRow& row, std::ostream* os) { *os << row.name; }

class IoErrorText : public testing::TestWithParam<ErrorRow> {};

TEST_P(IoErrorText, carriesNumberAndText_raisedByCheck) {
    const ErrorRow& row = GetParam();
    EXPECT_EQ(row.error.number(), row.number);
    EXPECT_EQ(row.error.text(), row.text);
    try {
        // The error is wrapped as a failed result, the form in which check() gets it from a file
        // step.
        check(Result<>(row.error));
        ADD_FAILURE() << "check() did not raise";
    } catch (const EInOutError& failure) {
        // `text` is a std::string, so this compares characters and not pointers.
        EXPECT_EQ(failure.what(), row.text);
        // The number would not be enough: EACCES and EIO both give 5, with different texts.
        EXPECT_EQ(failure.error(), row.error);
    }
}

// Linux numbers some system errors like the table's own codes (EIO is 5, ENETUNREACH 101): those are
// shown by number, never under the table's text, and never as one of the program's own conditions.
INSTANTIATE_TEST_SUITE_P(
    Codes, IoErrorText,
    testing::Values(
        ErrorRow{"enoent", IoError::fromErrno(ENOENT), 2, "File not found"},
        ErrorRow{"enotdir", IoError::fromErrno(ENOTDIR), 3, "Invalid filename"},
        ErrorRow{"enametoolong", IoError::fromErrno(ENAMETOOLONG), 3, "Invalid filename"},
        ErrorRow{"emfile", IoError::fromErrno(EMFILE), 4, "Too many open files"},
        ErrorRow{"enfile", IoError::fromErrno(ENFILE), 4, "Too many open files"},
        ErrorRow{"eacces", IoError::fromErrno(EACCES), 5, "File access denied"},
        ErrorRow{"eperm", IoError::fromErrno(EPERM), 5, "File access denied"},
        ErrorRow{"erofs", IoError::fromErrno(EROFS), 5, "File access denied"},
        ErrorRow{"enospc", IoError::fromErrno(ENOSPC), 101, "Disk full"},
        ErrorRow{"edquot", IoError::fromErrno(EDQUOT), 101, "Disk full"},
        ErrorRow{"eio_isNotAccessDenied", IoError::fromErrno(EIO), 5, "I/O error 5"},
        ErrorRow{"esrch_isNotInvalidFilename", IoError::fromErrno(ESRCH), 3, "I/O error 3"},
        ErrorRow{"enetdown_isNotReadBeyondEnd", IoError::fromErrno(ENETDOWN), 100, "I/O error 100"},
        ErrorRow{"enetunreach_isNotDiskFull", IoError::fromErrno(ENETUNREACH), 101, "I/O error 101"},
        ErrorRow{"efbig_isNotEndlessFile", IoError::fromErrno(EFBIG), 27, "I/O error 27"},
        ErrorRow{"ewouldblock_isNotFileInUse", IoError::fromErrno(EWOULDBLOCK), 11, "I/O error 11"},
        ErrorRow{"estale_isNotFileChanged", IoError::fromErrno(ESTALE), 116, "I/O error 116"},
        ErrorRow{"enomem_isNotDictionaryTooLarge", IoError::fromErrno(ENOMEM), 12, "I/O error 12"},
        ErrorRow{"einval", IoError::fromErrno(EINVAL), 22, "I/O error 22"},
        ErrorRow{"readBeyondEnd", IoError::ReadBeyondEnd, 100, "Read beyond end of file"},
        ErrorRow{"endlessFile", IoError::EndlessFile, 0, "File grows without end"},
        ErrorRow{"fileInUse", IoError::FileInUse, 0, "File is in use by another program"},
        ErrorRow{"fileChanged", IoError::FileChanged, 0, "File was changed by another program"},
        ErrorRow{"dictionaryTooLarge", IoError::DictionaryTooLarge, 0,
                 "Dictionary is too large for the memory available"}),
    RowName{});

TEST(IoErrorOwnConditions, neverEqualTheSystemErrorOfTheirLikeness) {
    EXPECT_NE(IoError(IoError::FileChanged), IoError::fromErrno(ESTALE));
    EXPECT_NE(IoError(IoError::FileInUse), IoError::fromErrno(EWOULDBLOCK));
    // EIO carries 5, the number the access-denied rows carry as well, so a comparison by number
    // alone could not keep such errors apart.
    EXPECT_NE(IoError(IoError::AccessDenied), IoError::fromErrno(EIO));
}

// Every row of the table expects a raise, so a check() that raised without looking at the result
// would pass there; it fails here.
TEST(IoErrorSuccess, checkOfASuccessIsSilent) { EXPECT_NO_THROW(check(Result<>{})); }

}  // namespace
