#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Names each case of a table after its row's `name`, for INSTANTIATE_TEST_SUITE_P. Each row type also
// gets a PrintTo that prints the name, so that test listings do not show the row's raw contents.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};

// A table that crosses two others: a row for each pair of their rows, made by `make(first, second)`
// into a row of its own, whose fields are named where a tuple's would be read by position.
template <typename Row, typename Firsts, typename Seconds, typename Make>
[[nodiscard]] std::vector<Row> crossed(const Firsts& firsts, const Seconds& seconds, Make make) {
    std::vector<Row> rows;
    for (const auto& first : firsts) {
        for (const auto& second : seconds) rows.push_back(make(first, second));
    }
    return rows;
}
