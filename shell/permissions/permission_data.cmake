# The permission data's reader and resolver, as a library: for the resolver
# program and for the tests, of whichever machine they are built for. The
# data is read through nlohmann/json, which keeps members in order
# (ordered_json).
pelikent_find_nlohmann_json()
set(core_permissions "${CMAKE_CURRENT_LIST_DIR}/../src/lib/core/permissions")
add_library(pelikent_permission_data STATIC
  "${core_permissions}/catalogue.cpp"
  "${core_permissions}/resolve.cpp")
target_include_directories(pelikent_permission_data PUBLIC "${CMAKE_CURRENT_LIST_DIR}/../src/lib")
target_link_libraries(pelikent_permission_data PRIVATE pelikent::nlohmann_json)
pelikent_warnings(pelikent_permission_data)
