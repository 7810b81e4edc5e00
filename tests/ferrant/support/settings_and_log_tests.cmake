# Tests of the transport's settings store and log (included from this folder's CMakeLists.txt).
kx_add_test(ferrant_settings_and_log_tests THREADS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/settings_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_password_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logger_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logger_redaction_test.cpp
  LIBS ferrant_core)
