#pragma once

// A test program that cannot go on fails within a minute and says where it stopped, instead of sitting
// in a wait until ctest's time-out ends it without a word.
//
// The watchdog watches the running test from a thread of its own. When the test has neither ended nor
// reached a step of its own (stepReached) for the limit, it prints the test's name, its last step and
// the main thread's stack (raw, then the program's own functions with their files and lines), and ends
// the test program with a failure. The limit is kStallLimitS, or TRIVELM_STALL_LIMIT_S seconds when that
// is set; it is chosen well above the longest stretch of a healthy test in the sanitizers' build, so a
// test that sweeps through many runs marks each run as a step.
//
// A test program whose cases fail one by one, each after a long wait, goes on from step to step and
// would run for as long as its cases last. So once a check has failed, the program has the failing
// limit to bring a test to its end as passed: kFailingLimitStalls times the stall limit, or
// TRIVELM_FAILING_LIMIT_S seconds when that is set. Until a test passes, it ends the program as a stall
// does, whatever steps the running test reaches. A healthy run fails no check and never meets it.

#include <QString>

namespace testsupport {

// The seconds a test may go without ending or reaching a step.
inline constexpr int kStallLimitS = 45;
// The failing limit in stall limits: the time from a failed check to the end of a passing test.
inline constexpr int kFailingLimitStalls = 2;

// Starts the watchdog and has it follow every test (called once, by the test programs' main).
void startWatchdog();

// Tells the watchdog that the running test goes on: its limit counts from now, and a report names this
// step as the last one reached.
void stepReached(const QString& step);

} // namespace testsupport
