#include "testlab/test_lab_module.h"

namespace Global {

void InstallTestLab() {
  // The test set and the test-set factory come with the folder's list of built classes (type 11's
  // data creator included); nothing of the test lab needs a registration of its own yet.
}

void RemoveTestLab() {}

}  // namespace Global
