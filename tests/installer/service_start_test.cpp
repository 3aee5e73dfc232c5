/*
 * Drives ServiceStart against a scripted FakeInstallSystem and checks its result along with the
 * calls, pauses and status queries the fake recorded. The parameterized cases feed it sequences of
 * service statuses and compare the pauses it takes between them; the separate tests cover refused
 * calls, failing event handlers and the upper bound on waiting. Each test sets up its fake before
 * the call, because the records are read only afterwards. In those records handle 1 is the service
 * manager and handle 2 the service.
 */
#include "installer/service_start.h"

#include <gtest/gtest.h>

#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "fake_install_system.h"

namespace morvane::installer {
namespace {

const std::u16string kMachine = u"\\\\127.0.0.1";
const std::u16string kService = u"FirebirdServerDefaultInstance";

// One row: the statuses reported in order, the result expected from them, and the exact pauses in
// milliseconds. An empty sleeps list means that no pause may happen at all.
struct WaitCase {
  const char* name;
  std::vector<TServiceStatus> statuses;
  bool running;
  std::vector<uint32_t> sleeps;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ServiceWaitTest : public testing::TestWithParam<WaitCase> {};

TEST_P(ServiceWaitTest, WaitsOnlyWhileTheStartProgresses) {
  const WaitCase& c = GetParam();
  FakeInstallSystem system;
  system.status = Statuses(c.statuses);

  EXPECT_EQ(ServiceStart(system, kMachine, kService), c.running);
  EXPECT_EQ(system.sleeps, c.sleeps);
  // The manager is closed last whether the start succeeded or failed.
  EXPECT_EQ(system.calls.back(), "CloseServiceHandle 1");
}

constexpr uint32_t kPending = kServiceStartPending;

// Where a case must give up on a reported status, a running one still follows it: a wait that went
// on too long would reach it and return true. CheckpointDrops, for example, pauses 100 ms after
// checkpoint 5 and must end at checkpoint 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceWaitTest,
    testing::Values(
        WaitCase{"RunsAtOnce", {State(kServiceRunning)}, true, {}},
        // Each pause is the wait hint exactly as reported.
        WaitCase{"RunsAfterProgress",
                 {State(kPending, 1, 3000), State(kPending, 2, 7), State(kServiceRunning)},
                 true,
                 {3000, 7}},
        WaitCase{"CheckpointDrops",
                 {State(kPending, 5, 100), State(kPending, 3, 100), State(kServiceRunning)},
                 false,
                 {100}},
        WaitCase{"CheckpointStallsForAWholeHint",
                 {State(kPending, 1, 2000), State(kPending, 1, 2000), State(kServiceRunning)},
                 false,
                 {2000}},
        // A service that died while starting reports stopped with a
        // checkpoint that never changes; waiting would never end.
        WaitCase{"StoppedWhileStarting",
                 {State(kServiceStopped, 0, 0), State(kServiceRunning)},
                 false,
                 {}},
        WaitCase{"StopsAfterProgress",
                 {State(kPending, 1, 10), State(kServiceStopped, 2, 10), State(kServiceRunning)},
                 false,
                 {10}},
        WaitCase{"FirstQueryFails", {}, false, {}},
        WaitCase{"LaterQueryFails", {State(kPending, 1, 10)}, false, {10}}),
    [](const testing::TestParamInfo<WaitCase>& caseInfo) {
      // The name becomes part of the test's name, so it must be unique and hold only letters,
      // digits and underscores.
      return std::string(caseInfo.param.name);
    });

TEST(ServiceStartTest, OpensStartsAndClosesWithTheRequestedRights) {
  FakeInstallSystem system;
  system.status = Statuses({State(kServiceRunning)});

  EXPECT_TRUE(ServiceStart(system, kMachine, kService));
  // The service is opened with 20, which is SERVICE_START (16) plus SERVICE_QUERY_STATUS (4); the
  // manager needs only SC_MANAGER_CONNECT (1).
  const std::vector<std::string> expected = {
      "OpenSCManagerW \\\\127.0.0.1 ServicesActive 1",
      "OpenServiceW 1 FirebirdServerDefaultInstance 20",
      "StartServiceW 2",
      "CloseServiceHandle 2",
      "CloseServiceHandle 1",
  };
  EXPECT_EQ(system.calls, expected);
  EXPECT_EQ(system.queries, 1);
}

TEST(ServiceStartTest, ServiceAlreadyRunningRefusesTheStartWithoutPolling) {
  FakeInstallSystem system;
  system.serviceStarts = false;
  system.status = Statuses({State(kServiceRunning)});

  EXPECT_FALSE(ServiceStart(system, kMachine, kService));
  EXPECT_EQ(system.queries, 0);
  EXPECT_EQ(system.calls.back(), "CloseServiceHandle 1");
}

TEST(ServiceStartTest, MissingServiceClosesOnlyTheManager) {
  FakeInstallSystem system;
  system.serviceOpens = false;

  EXPECT_FALSE(ServiceStart(system, kMachine, kService));
  const std::vector<std::string> expected = {
      "OpenSCManagerW \\\\127.0.0.1 ServicesActive 1",
      "OpenServiceW 1 FirebirdServerDefaultInstance 20",
      "CloseServiceHandle 1",
  };
  EXPECT_EQ(system.calls, expected);
}

// Events that fail whatever they hear of.
class FailingEvents : public TServiceStartEvents {
 public:
  void OnCallFailed(const char*, uint32_t) override { throw std::bad_alloc(); }
  void OnStatus(const TServiceStatus&) override { throw std::bad_alloc(); }
};

// Exceptions from OnStatus in the first half and from OnCallFailed in the second must not escape
// ServiceStart, nor alter its result, its pauses or the closing of the manager.
TEST(ServiceStartTest, EventsThatFailChangeNothing) {
  FakeInstallSystem system;
  system.status = Statuses({State(kServiceStartPending, 1, 10), State(kServiceRunning)});
  FailingEvents events;

  EXPECT_TRUE(ServiceStart(system, kMachine, kService, &events));
  EXPECT_EQ(system.sleeps, std::vector<uint32_t>{10});

  FakeInstallSystem missing;
  missing.serviceOpens = false;
  EXPECT_FALSE(ServiceStart(missing, kMachine, kService, &events));
  EXPECT_EQ(missing.calls.back(), "CloseServiceHandle 1");
}

TEST(ServiceStartTest, UnreachableManagerEndsAtOnce) {
  FakeInstallSystem system;
  system.managerOpens = false;

  EXPECT_FALSE(ServiceStart(system, kMachine, kService));
  // Only the failed open is recorded: without a handle there is nothing to close.
  EXPECT_EQ(system.calls.size(), 1u);
}

// A service that keeps advancing its checkpoint but never runs.
std::optional<TServiceStatus> EndlessStart(int n, uint32_t waitHint) {
  // The checkpoint grows with n (1 for n = 0, 2 for n = 1), so neither a stall nor a drop can end
  // the wait.
  return State(kServiceStartPending, static_cast<uint32_t>(n) + 1, waitHint);
}

TEST(ServiceStartTest, EndlessProgressStopsAtTheUpperBound) {
  FakeInstallSystem system;
  system.status = [](int n) { return EndlessStart(n, 60000); };

  EXPECT_FALSE(ServiceStart(system, kMachine, kService));
  // The pauses must add up to the bound exactly. The uint64_t start value makes the sum run in 64
  // bits.
  EXPECT_EQ(std::accumulate(system.sleeps.begin(), system.sleeps.end(), uint64_t{0}),
            kServiceStartMaxWaitMs);
}

TEST(ServiceStartTest, ZeroWaitHintsStillEndTheWait) {
  FakeInstallSystem system;
  system.status = [](int n) { return EndlessStart(n, 0); };

  EXPECT_FALSE(ServiceStart(system, kMachine, kService));
  // One pause per millisecond of the bound: even a zero hint has to use up some of the allowed
  // time, or the loop would never finish.
  EXPECT_EQ(system.sleeps.size(), kServiceStartMaxWaitMs);
}

}  // namespace
}  // namespace morvane::installer
