# The loopback protocol server as a library: the tests script it, and the sample server in
# tools/ runs it with a small in-memory project, so it is built whenever either is.
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)

add_library(kxtestserver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fields_section.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gzip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_auth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_head.cpp
  ${CMAKE_CURRENT_LIST_DIR}/protocol_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_pki.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wire_protocol.cpp
)
# Users include "support/server/test_server.h".
target_include_directories(kxtestserver PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..
                                        PRIVATE ${PROJECT_SOURCE_DIR}/ferrant)
target_link_libraries(kxtestserver PUBLIC OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
