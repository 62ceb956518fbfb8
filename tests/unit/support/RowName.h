#pragma once
// Names a parameterised test after its table row's name field.

#include <gtest/gtest.h>

#include <string>

namespace qx::unit {

struct RowName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

} // namespace qx::unit
