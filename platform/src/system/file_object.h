// The object behind a file handle.
#pragma once

#include <unistd.h>

#include <string>

#include "kernel_object.h"

namespace kx::sys {

class FileObject : public KernelObject {
 public:
  ~FileObject() override {
    if (fd >= 0) close(fd);
    if (delete_on_close) unlink(host.c_str());
  }
  int fd = -1;
  std::string host;
  bool readable = false;
  bool writable = false;
  bool delete_on_close = false;
};

}  // namespace kx::sys
