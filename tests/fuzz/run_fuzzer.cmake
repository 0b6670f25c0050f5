# Runs one libFuzzer target for a bounded time on a fresh copy of its seeds.
# Arguments: FUZZER, SEEDS, WORK, SECONDS.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${WORK}")
get_filename_component(artifacts "${WORK}/../artifacts-" ABSOLUTE)
get_filename_component(name "${FUZZER}" NAME)
set(artifact_prefix "${artifacts}${name}-")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=4096 -max_len=65536
          -print_final_stats=1 "-artifact_prefix=${artifact_prefix}" "${WORK}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name} failed (status ${status}); the failing input is in ${artifact_prefix}*")
endif()
