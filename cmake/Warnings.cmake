# pelikent_warnings(<target>...)
#
# The warnings of the compiler that builds each target, set on the target
# itself rather than for the whole tree: a cross build, a fuzz build and a
# Windows compiler each get the flags their compiler understands.
function(pelikent_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>:-Wall -Wextra>
      $<$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>:-Wall -Wextra>
      $<$<COMPILE_LANG_AND_ID:CXX,MSVC>:/W4>)
  endforeach()
endfunction()
