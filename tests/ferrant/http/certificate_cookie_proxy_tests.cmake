# Tests of the cookie stores, client certificates and proxy discovery (included from this
# folder's CMakeLists.txt).
kx_add_test(ferrant_cookie_tests THREADS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cookie_parse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_jar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_file_test.cpp
  LIBS ferrant_core)
kx_add_test(ferrant_proxy_discovery_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/proxy_discovery_test.cpp
  LIBS ferrant_core)
find_package(OpenSSL REQUIRED)
kx_add_test(ferrant_certificate_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/certificate_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/certificate_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/certificate_callbacks_test.cpp
  LIBS ferrant_core OpenSSL::Crypto)
kx_add_test(ferrant_certificate_exchange_tests THREADS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/certificate_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/certificate_exchange_test.cpp
  LIBS ferrant_core kxtestserver OpenSSL::Crypto)
