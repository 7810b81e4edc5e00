# The transport's settings store and log (included from this folder's CMakeLists.txt).
target_sources(ferrant_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/logger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_singletons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logger_redaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_browser_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_ini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_password.cpp
)
