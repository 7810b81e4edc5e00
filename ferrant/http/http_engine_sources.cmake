# The HTTP client component and its request engine (included from this folder's CMakeLists.txt).
find_package(ZLIB REQUIRED)
target_sources(ferrant_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/adv_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adv_http_certificates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adv_win_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adv_win_http_auth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adv_win_http_security.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adv_win_http_send.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adv_win_http_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_authentication_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_exception_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_gzip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_web_settings.cpp
)
target_link_libraries(ferrant_core PUBLIC kxplatform_net ZLIB::ZLIB)
