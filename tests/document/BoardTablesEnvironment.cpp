// Every document test may replay moves: the board tables are built once before
// any test of the executable runs, whichever test runs alone.
#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace {

class BoardTables : public ::testing::Environment {
public:
    void SetUp() override { doctest::InitBoardTablesOnce(); }
};

const auto* const kBoardTables = ::testing::AddGlobalTestEnvironment(new BoardTables);

} // namespace
