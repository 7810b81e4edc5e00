// The shared main of every test program (test_runner.h).
#include "support/test_runner.h"

int main(int argc, char** argv) { return kx::test::RunAllTests(argc, argv); }
