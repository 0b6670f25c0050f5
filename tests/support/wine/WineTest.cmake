# pelikent_wine_test(<name> LABELS <label>… COMMAND <target> [args…]): runs
# the program under Wine in this run's prefix (tests/support/wine: through
# wine_run.sh, not CTest's own use of the emulator: see there). CTest's own
# limit leaves room for the second run that wine_run.sh makes after a hang.
# Every folder that runs programs under Wine includes this file.
set(PELIKENT_WINE_FOLDER "${PROJECT_BINARY_DIR}/wine")
set(PELIKENT_WINE_HANG_SECONDS 180 CACHE STRING
    "Seconds one run of a program under Wine may take before wine_run.sh takes it for a Wine hang, ends it and runs it once more")
set(PELIKENT_WINE_ENVIRONMENT
    "WINEPREFIX=${PELIKENT_WINE_FOLDER}/prefix" "HOME=${PELIKENT_WINE_FOLDER}/home" "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml=" "DISPLAY=" "WAYLAND_DISPLAY=")

function(pelikent_wine_test name)
  cmake_parse_arguments(W "" "" "LABELS;COMMAND" ${ARGN})
  if(NOT W_LABELS)
    message(FATAL_ERROR "pelikent_wine_test(${name}): LABELS missing (the layer of the test's folder)")
  endif()
  math(EXPR ctest_timeout "2 * ${PELIKENT_WINE_HANG_SECONDS} + 60")
  list(POP_FRONT W_COMMAND program)
  add_test(NAME ${name} COMMAND bash "${PROJECT_SOURCE_DIR}/tests/support/wine/wine_run.sh" "$<TARGET_FILE:${program}>" ${W_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${W_LABELS};wine" FIXTURES_REQUIRED wine_prefix
                       ENVIRONMENT "${PELIKENT_WINE_ENVIRONMENT};PELIKENT_WINE_HANG_SECONDS=${PELIKENT_WINE_HANG_SECONDS}"
                       TIMEOUT ${ctest_timeout})
endfunction()
