#pragma once

#include <gtest/gtest.h>

#include <iostream>

// CTest's code for a test that did not run (SKIP_RETURN_CODE in tests/CMakeLists.txt).
inline constexpr int kSkippedKind = 77;

// Runs every test of the binary, one kind. A kind whose every test was skipped
// exits with kSkippedKind and says why, so that CTest shows it as skipped: with
// GoogleTest's own status it would pass.
inline int RunKind() {
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    if (status != 0 || tests.successful_test_count() > 0 || tests.skipped_test_count() == 0)
        return status;
    for (int suite = 0; suite < tests.total_test_suite_count(); ++suite) {
        const ::testing::TestSuite& cases = *tests.GetTestSuite(suite);
        for (int test = 0; test < cases.total_test_count(); ++test) {
            const ::testing::TestResult& result = *cases.GetTestInfo(test)->result();
            if (result.Skipped() && result.total_part_count() > 0) {
                std::cout << "every test of this kind was skipped: " << result.GetTestPartResult(0).message()
                          << std::endl;
                return kSkippedKind;
            }
        }
    }
    std::cout << "every test of this kind was skipped" << std::endl;
    return kSkippedKind;
}
