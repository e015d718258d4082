#pragma once
// Runs the test cases of a program (RUN_ALL_TESTS) and reports what ran: at
// the end the program says how many cases ran on each engine and names
// every skipped case with its reason, and appends the same as one line to
// the file VM_TEST_SUMMARY names (scripts/test adds them up). A program
// whose cases all passed but some were skipped exits with
// kSkippedExitCode, which CTest reports as skipped (SKIP_RETURN_CODE); a
// failure wins. Every test program's main() ends with it.

namespace vmtest {

constexpr int kSkippedExitCode = 77;

// After InitGoogleTest; `argv0` names the program.
int RunAllTestsWithSummary(const char* argv0);

}  // namespace vmtest
