# Runs the training workload of the profile-guided build (cmake -P).
#
# Every session file TRAINING_DIR/*.txt is one run of the instrumented
# program BIN, in name order, each in a fresh directory under SCRATCH that
# holds the session as its batch file and a config.dat made of
# TRAINING_DIR/config.dat plus the BATCH_FILE line. Standard input is empty:
# a search never sees waiting input, and the end of the batch file (or its
# "quit") ends the run. The counts of all runs add up in PROFILE_DIR.
#
# Training never fails the build: an engine that crashes, hangs (killed
# after SESSION_TIMEOUT seconds) or does not exist yet only leaves a thinner
# profile. The program's output stays in SCRATCH/<session>/output.txt.

set(SESSION_TIMEOUT 60)

foreach(var BIN PROFILE_DIR TRAINING_DIR SCRATCH STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "train.cmake needs -D${var}=...")
  endif()
endforeach()

# 1. A fresh profile: counts of an older program must not add up with these.
file(REMOVE_RECURSE ${PROFILE_DIR} ${SCRATCH})
file(MAKE_DIRECTORY ${PROFILE_DIR} ${SCRATCH})
file(READ ${TRAINING_DIR}/config.dat base_config)

# 2. One run per session.
file(GLOB sessions ${TRAINING_DIR}/*.txt)
list(SORT sessions)
string(TIMESTAMP started "%s")
foreach(session ${sessions})
  get_filename_component(name ${session} NAME_WE)
  set(dir ${SCRATCH}/${name})
  file(MAKE_DIRECTORY ${dir})
  configure_file(${session} ${dir}/${name}.txt COPYONLY)
  file(WRITE ${dir}/config.dat "${base_config}BATCH_FILE ${name}.txt\n")
  string(TIMESTAMP t0 "%s")
  execute_process(COMMAND ${BIN}
    WORKING_DIRECTORY ${dir}
    INPUT_FILE /dev/null
    OUTPUT_FILE ${dir}/output.txt
    ERROR_FILE ${dir}/errors.txt
    TIMEOUT ${SESSION_TIMEOUT}
    RESULT_VARIABLE status)
  string(TIMESTAMP t1 "%s")
  math(EXPR seconds "${t1} - ${t0}")
  # Every exit of the program has status 1; anything else is worth a look.
  if(NOT status STREQUAL "1")
    message(WARNING "training session ${name} ended with '${status}': "
      "the profile may be incomplete (see ${dir}/output.txt)")
  endif()
  message(STATUS "training session ${name}: ${seconds} s")
endforeach()

# 3. Report and mark the profile as made.
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
file(GLOB profiles ${PROFILE_DIR}/*.gcda)
list(LENGTH profiles count)
message(STATUS "training done in ${seconds} s: ${count} profile files")
file(WRITE ${STAMP} "${count} profile files, ${seconds} s\n")
