# Cookie stores, client certificates and proxy discovery (included from this folder's CMakeLists.txt).
find_package(OpenSSL REQUIRED)
target_sources(ferrant_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/certificate_callbacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/certificate_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/certificate_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cookie_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cookie_jar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cookie_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cookie_store_impl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cookie_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proxy_discovery.cpp
)
# Certificate contexts and the proxy record are the HTTP layer's values.
target_link_libraries(ferrant_core PUBLIC kxplatform_net OpenSSL::Crypto)
