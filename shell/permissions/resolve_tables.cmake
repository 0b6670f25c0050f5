# The permission resolver, a program of the build machine (included by this
# folder's CMakeLists.txt, and by ../tools/host in a cross build).
set(core_permissions "${CMAKE_CURRENT_LIST_DIR}/../src/lib/core/permissions")
add_executable(pelikent_resolve_tables
  "${CMAKE_CURRENT_LIST_DIR}/resolve_tables.cpp"
  "${core_permissions}/catalogue.cpp"
  "${core_permissions}/../codecs/json_value.cpp"
  "${core_permissions}/../codecs/json_string_literal.cpp"
  "${core_permissions}/resolve.cpp")
pelikent_warnings(pelikent_resolve_tables)
target_include_directories(pelikent_resolve_tables PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../src/lib")
