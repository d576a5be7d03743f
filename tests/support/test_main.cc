// The main() of every test binary: isolates the environment first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pennalo::testing {
void setUpIsolatedEnvironment();
void tearDownIsolatedEnvironment();
}  // namespace pennalo::testing

int main(int argc, char** argv) {
  pennalo::testing::setUpIsolatedEnvironment();
  ::testing::InitGoogleMock(&argc, argv);
  int rc = RUN_ALL_TESTS();
  pennalo::testing::tearDownIsolatedEnvironment();
  return rc;
}
