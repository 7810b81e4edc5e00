# Tests of the transport object: pipeline, error conversion, session lifecycle and authorisation
# (included from this folder's CMakeLists.txt).
kx_add_test(ferrant_session_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/authorization_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_conversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_recording_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_servlet_url_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_settings_test.cpp
  LIBS ferrant_core kx_ferrant_test_support)
kx_add_test(ferrant_quillon_object_tests THREADS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/quillon_test_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quillon_test_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/quillon_com_object_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/call_pipeline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_lifecycle_test.cpp
  LIBS ferrant_core kx_ferrant_test_support)
find_package(OpenSSL REQUIRED)
kx_add_test(ferrant_client_cert_handle_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../http/certificate_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_cert_handles_test.cpp
  LIBS ferrant_core OpenSSL::Crypto)
