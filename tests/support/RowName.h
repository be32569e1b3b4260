#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a table after its row's `name`, for INSTANTIATE_TEST_SUITE_P. Each row type also
// gets a PrintTo that prints the name, so that test listings do not show the row's raw contents.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};
