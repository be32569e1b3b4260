// The writing commands in a process held to a small file-size limit.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "SharedDictionary.h"
#include "support/RowName.h"

namespace {

class FileSizeLimit : public SharedDictionary, public testing::WithParamInterface<WritingCase> {};

// A write past the process's file-size limit fails with EFBIG instead of ending the process.
TEST_P(FileSizeLimit, writePastIt_failsAsIoError27) {
    readyForEitherCommand();
    Children limited;
    limited.add([&] {
        const rlimit limit{4, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return failureOf([&] { GetParam().run(window, FileSystem::system()); }) == "I/O error 27" ? 0 : 1;
    });

    EXPECT_TRUE(limited.succeeded()) << "not \"I/O error 27\", or the child was killed";
    EXPECT_EQ(dir.read("dict.txt"), kAbvFile);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

INSTANTIATE_TEST_SUITE_P(Commands, FileSizeLimit, testing::Values(kAdding, kDeleting), RowName{});

}  // namespace
