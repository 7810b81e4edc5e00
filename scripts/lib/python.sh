# The interpreter the build's generators and tests run: Debian's own (scripts/setup installs it)
# when it is there. A version manager's shim that comes first on PATH starts a shell for every run
# of Python, about two seconds each here, and CMake's search alone runs it a dozen times.
KX_CMAKE_PYTHON=()
if [ -x /usr/bin/python3 ]; then
  KX_CMAKE_PYTHON=(-DPython3_EXECUTABLE=/usr/bin/python3)
fi
