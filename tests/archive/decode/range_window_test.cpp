#include "archive/decode/range_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/decode/decoding_harness.h"
#include "case_name.h"
#include "morvane/streams.h"

namespace morvane {
namespace {

// Thirty bytes of output in three passes of ten, handed out four at a time.
const std::string kOutput = "abcdefghijklmnopqrstuvwxyz0123";

struct WindowCase {
  const char* name;
  int64_t start;
  int32_t count;
  // What the destination holds, where it stands, and how many passes were
  // read, once the window ends.
  std::string held;
  int64_t position;
  size_t passesRead;
};

class RangeWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RangeWindowTest, PositionsTheDestinationAtPassEnds) {
  const WindowCase& c = GetParam();
  test::ScriptedPasses passes({kOutput.substr(0, 10), kOutput.substr(10, 10), kOutput.substr(20)},
                              4);
  TMemoryStream dest;
  TRangeWindow window(passes, dest, c.count, c.start);
  EXPECT_EQ(test::PullAll(window, &dest).end, TPiece::kEnd);
  EXPECT_EQ(test::Contents(dest), c.held);
  EXPECT_EQ(dest.Position(), c.position);
  EXPECT_EQ(passes.passesRead, c.passesRead);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeWindowTest,
                         ::testing::Values(
                             // Output stops at the range's end, the destination where it is.
                             WindowCase{"FromTheStart", 0, 5, "abcde", 5, 1},
                             // The first pass is overwritten by the second, which covers bytes
                             // 12 to 16 from its third byte on.
                             WindowCase{"InTheSecondPass", 12, 5, "klmnopqhij", 2, 2},
                             // A range starting at a pass's first byte: no pass lies wholly
                             // before it, nothing is overwritten.
                             WindowCase{"AtAPassBoundary", 10, 10, "abcdefghijklmnopqrst", 10, 2},
                             WindowCase{"AcrossPasses", 8, 5, "abcdefghijklm", 8, 2},
                             // A range the output never covers: the destination stays where the
                             // last pass left it.
                             WindowCase{"PastTheEnd", 25, 10, "uvwxyz0123", 10, 3},
                             // A start without a count: the passes before it are overwritten,
                             // the output runs to its end.
                             WindowCase{"StartOnly", 12, 0, "klmnopqrstuvwxyz0123", 20, 3}),
                         test::CaseName());

}  // namespace
}  // namespace morvane
