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

# The code of the object model and of the transport (marvalis_core, ferrant_core): static
# libraries unless KX_SHARED_CORES makes them shared. About two hundred test programs link the
# object model's code; copied into each, the instrumented code is most of a sanitizer build
# folder (15-22 GB), and each link writes it out again. Shared, the test programs of an ASan
# build take about a sixth of the room and link in half the time (README, "Build and test
# speed"). Off by default: some tests still read state that each library keeps for itself
# (module lock and live-object counts, string tables, the module's own handle) from the test
# program, where the code under test runs in the shared core. The COM server libraries hold
# their own copy either way (kx_link_core).
option(KX_SHARED_CORES "Build the object model's and the transport's code as shared libraries" OFF)
if(KX_SHARED_CORES)
  set(KX_CORE_LIBRARY_TYPE SHARED)
else()
  set(KX_CORE_LIBRARY_TYPE STATIC)
endif()

# kx_core_library(core): defines the library `core` of the type above. Its objects compile as
# they would for the static library (no <core>_EXPORTS definition: every object is
# position-independent anyway), so that either build finds the other's objects in the compiler
# cache.
function(kx_core_library core)
  add_library(${core} ${KX_CORE_LIBRARY_TYPE})
  set_target_properties(${core} PROPERTIES DEFINE_SYMBOL "")
endfunction()

# kx_core_archive(core out_var): the name of a static library with the objects of `core`: the
# library itself, or with shared cores a static library of the same compiled objects
# (<core>_archive: nothing is compiled twice) that links what `core` links.
function(kx_core_archive core out_var)
  if(NOT KX_SHARED_CORES)
    set(${out_var} ${core} PARENT_SCOPE)
    return()
  endif()
  set(archive ${core}_archive)
  if(NOT TARGET ${archive})
    add_library(${archive} STATIC $<TARGET_OBJECTS:${core}>)
    set_target_properties(${archive} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${archive} PUBLIC $<TARGET_PROPERTY:${core},LINK_LIBRARIES>)
    target_include_directories(${archive} PUBLIC $<TARGET_PROPERTY:${core},INCLUDE_DIRECTORIES>)
  endif()
  set(${out_var} ${archive} PARENT_SCOPE)
endfunction()

# kx_link_core(library core [WHOLE_ARCHIVE]): links the code of `core` into the COM server
# library `library` (every object with WHOLE_ARCHIVE). With shared cores the library binds its
# references to its own definitions, data included (-Bsymbolic): a test program that links the
# shared core and also loads the COM server keeps the two copies' state apart, as it does with
# static cores.
function(kx_link_core library core)
  cmake_parse_arguments(L "WHOLE_ARCHIVE" "" "" ${ARGN})
  kx_core_archive(${core} archive)
  if(L_WHOLE_ARCHIVE)
    target_link_libraries(${library} PRIVATE -Wl,--whole-archive ${archive} -Wl,--no-whole-archive)
  else()
    target_link_libraries(${library} PRIVATE ${archive})
  endif()
  if(KX_SHARED_CORES)
    target_link_options(${library} PRIVATE -Wl,-Bsymbolic)
  endif()
endfunction()

# kx_unity_library(target): compiles the library in combined units of eight files (CMake's unity
# build): its files read the same headers, and parsing them is most of the time a file takes. A
# name that a file keeps to itself (anonymous namespace, static) must then differ from every other
# file's of the library, whichever files end up in one unit: the library's sources are listed for
# the check that says so before the build does (tools/unitynames, run by CTest). GCC's
# subobject-linkage warning is meant for headers, and a combined unit's files look like them.
function(kx_unity_library target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(dir ${target} SOURCE_DIR)
  set(list ${CMAKE_BINARY_DIR}/unitynames/${target}.txt)
  file(GENERATE OUTPUT ${list}
       CONTENT "${target}\n${dir}\n$<JOIN:$<TARGET_PROPERTY:${target},SOURCES>,\n>\n")
  set_property(GLOBAL APPEND PROPERTY KX_UNITY_NAME_LISTS ${list})
endfunction()
