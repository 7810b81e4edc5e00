# Tests of the HTTP client component and its request engine (included from this folder's
# CMakeLists.txt). The engine tests run against the loopback test server.
kx_add_test(ferrant_http_component_tests THREADS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/certificate_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/component_properties_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/component_body_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/component_certificates_test.cpp
  LIBS ferrant_core kxtestserver OpenSSL::Crypto)
kx_add_test(ferrant_http_engine_tests THREADS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/certificate_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_exchange_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_auth_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_failure_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_tls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_log_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_proxy_test.cpp
  LIBS ferrant_core kxtestserver OpenSSL::Crypto)
