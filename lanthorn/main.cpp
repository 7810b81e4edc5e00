// The installer has not been built yet: it says so and fails rather than pretend to install.
#include <cstdio>

int main() {
  std::fprintf(stderr, "lanthorn: the installer is not available in this build\n");
  return 1;
}
