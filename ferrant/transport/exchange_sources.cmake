# The exchange worker, its packets and retry schedule, file transfer, the keep-alive ping and the
# callback invokers (included from this folder's CMakeLists.txt).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(ferrant_core PUBLIC OpenSSL::Crypto)
target_sources(ferrant_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/packet_signature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/answer_secrets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_thr_retry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invoker_invokee.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invoker_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/invoker_async.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_transfer_read_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_transfer_compound_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_transfer_chunked_stream.cpp
)
target_sources(ferrant_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/general_http_thr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/general_http_thr_exchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/general_http_thr_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_thr.cpp
)
target_sources(ferrant_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_transfer_thread.cpp)
target_sources(ferrant_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ping_thr.cpp)
target_sources(ferrant_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/request_reporter_notices.cpp)
target_sources(ferrant_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reusable_thread.cpp ${CMAKE_CURRENT_LIST_DIR}/brief_watch.cpp)
