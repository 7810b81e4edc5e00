# The transport object: its call pipeline, error conversion, session lifecycle and authorisation
# (included from this folder's CMakeLists.txt).
target_sources(ferrant_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/authorization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client_cert_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_computer_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quillon_com_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_init_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_ping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_recording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_servlet_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_site_login.cpp
)
# The object implements the handshake interface of the transport's type library.
target_link_libraries(ferrant_core PUBLIC kx_ferrant_api)
