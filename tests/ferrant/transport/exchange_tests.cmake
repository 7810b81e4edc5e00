# Tests of the exchange worker, packets, file transfer, ping and invokers (included from this
# folder's CMakeLists.txt).
kx_add_test(ferrant_exchange_tests THREADS
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fake_quillon_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transfer_file_helpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/packet_parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_transfer_streams_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/invoker_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_thr_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_transfer_thread_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ping_thr_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exchange_log_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reusable_thread_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/brief_watch_test.cpp
  LIBS ferrant_core kxplatform_net kxtestserver)
