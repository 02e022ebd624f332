# Read by CTest from the top of the build tree, where the build copies it.
# The test command's summary (tools/results) reads each test's output from
# CTest's JUnit file, the reasons of cases skipped inside a test that passed
# among it: CTest keeps only 1 KB of a passed test's output unless told more.
set(CTEST_CUSTOM_MAXIMUM_PASSED_TEST_OUTPUT_SIZE 4194304)
