# Runs one fuzz target over a fresh copy of its seeds: -seed=1 keeps the run
# deterministic, the copy keeps new inputs out of the committed seeds. The
# time cap keeps a slow target (or a loaded machine) from stretching CI: the
# inputs it does run are the same sequence as an uncapped run's.
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS})
if(EXISTS ${SEEDS})
  file(GLOB seeds ${SEEDS}/*)
  if(seeds)
    file(COPY ${seeds} DESTINATION ${CORPUS})
  endif()
endif()
set(args -seed=1 -runs=${RUNS} -max_total_time=60 -max_len=65536)
if(DICT)
  list(APPEND args ${DICT})
endif()
execute_process(COMMAND ${TARGET} ${args} ${CORPUS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz target ${TARGET} failed (${rc})")
endif()
