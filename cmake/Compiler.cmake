# Warnings, link flags and sanitizers shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# CI builds with warnings as errors (scripts/test): a construct that one compiler only warns about
# may be one that another refuses.
option(KX_WERROR "Treat compiler warnings as errors" OFF)
if(KX_WERROR)
  add_compile_options(-Werror)
endif()

# Module shutdown runs under the dynamic loader's lock: resolve everything at load time.
add_link_options(-Wl,-z,now)

# Nothing replaces our functions from outside their library: calls within a library go straight
# to its own functions (and may be inlined) instead of through its symbol table.
add_compile_options(-fno-semantic-interposition)
add_link_options(-Wl,-Bsymbolic-functions)

if(KX_SANITIZE AND KX_TSAN)
  message(FATAL_ERROR "KX_SANITIZE and KX_TSAN need build directories of their own")
endif()

if(KX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, for the tests that start threads (CTest label "thread"; the target
# kx_thread_tests builds just them).
if(KX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Coverage-guided fuzzing: every library a fuzz target links reports its edges and comparisons
# to libFuzzer, not only the harness; otherwise the fuzzer mutates blindly.
if(KX_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Libraries keep the default symbol visibility: the COM servers mark their entry points
# (KX_COM_EXPORT) so that they stay exported under -fvisibility=hidden too, and the unit tests
# link the libraries' other functions directly.
