# The permission resolver, a program of the build machine (included by this
# folder's CMakeLists.txt, and by ../tools/host in a cross build).
include("${CMAKE_CURRENT_LIST_DIR}/permission_data.cmake")
add_executable(pelikent_resolve_tables "${CMAKE_CURRENT_LIST_DIR}/resolve_tables.cpp")
target_link_libraries(pelikent_resolve_tables PRIVATE pelikent_permission_data)
pelikent_warnings(pelikent_resolve_tables)
