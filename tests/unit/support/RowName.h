#pragma once
// Names a parameterised test after its table row's name field.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qx::unit {

// A failing row is shown by its name rather than its bytes. Declared in the unnamed
// namespace of the including file, where the rows are, so that gtest finds it.
namespace {
template <class Row>
requires requires(const Row& row) {
    row.name;
}
[[maybe_unused]] void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}
} // namespace

struct RowName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

} // namespace qx::unit
