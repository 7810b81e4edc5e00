# What keeps the build-and-test loop fast: a compiler cache shared by every clone, a fast linker,
# and light debug information in the sanitizer builds. None of it changes what the code does.
# (Precompiled standard headers were measured and left out: loading one costs more here than
# parsing the headers it holds.)

# The compiler cache. Paths under the source folder are cached relative to it, so that a clone in
# another folder (CI's clean clone) finds what a developer's build of the same commit compiled;
# that holds for build folders inside the clone (build/test, build/tsan: what scripts/test makes).
option(KX_CCACHE "Compile through ccache when it is installed" ON)
find_program(KX_CCACHE_PROGRAM ccache)
if(KX_CCACHE AND KX_CCACHE_PROGRAM)
  set(cache_size "$ENV{CCACHE_MAXSIZE}")
  if(cache_size STREQUAL "")
    set(cache_size 8G)
  endif()
  # CCACHE_DEPEND: the compiler's own dependency file names the headers, so that a miss costs no
  # extra preprocessor run. include_file_mtime/ctime: generated headers are written just before
  # the first compile that reads them, which would otherwise keep that compile out of the cache.
  set(launcher /usr/bin/env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_DEPEND=1
      CCACHE_MAXSIZE=${cache_size}
      CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
      ${KX_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
# Debug information and __FILE__ (the message of a failed test or assertion) name files
# relative to the source folder, wherever the clone lies: the same object file for every clone,
# still file and line in every report, and never the folder of the clone that filled the cache.
# The compiler cache, whose base folder is the source folder, still shares objects between clones.
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}/=)
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/= KX_HAVE_MACRO_PREFIX_MAP)
if(KX_HAVE_MACRO_PREFIX_MAP)
  add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()
# Where the compiler has it, the same for every other path it writes (profiles, coverage notes).
check_cxx_compiler_flag(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= KX_HAVE_FILE_PREFIX_MAP)
if(KX_HAVE_FILE_PREFIX_MAP)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()

# mold links the many test programs several times faster than the default linker.
option(KX_MOLD "Link with mold when it is installed" ON)
find_program(KX_MOLD_PROGRAM mold)
if(KX_MOLD AND KX_MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

# Sanitizer builds: line tables are all that a report needs (file and line of each frame).
if(KX_SANITIZE OR KX_TSAN)
  string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_C_FLAGS_DEBUG "${CMAKE_C_FLAGS_DEBUG}")
  string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
  add_compile_options(-g1)
endif()
