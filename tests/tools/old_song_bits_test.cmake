# The song source as it stood at c7c7d3d still renders to the bytes it always
# did: a change to the engine, the song format or the compiler that alters
# them shows here, whatever the current song sounds like meanwhile. Skipped
# where the commit is not in the repository, as in a shallow clone.
# cmake -DSOURCE_DIR= -DTOOL= -DWORK_DIR= -P old_song_bits_test.cmake
set(commit c7c7d3d)
set(expected_md5 6de30c8f31340963ba7b860b88837d90)

find_program(GIT git)
if(NOT GIT)
  message("skipped: no git to read the song at ${commit} with")
  return()
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} cat-file -e ${commit}^{commit} RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message("skipped: ${commit} is not in this repository")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --output=${WORK_DIR}/song.tar ${commit} song
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git archive ${commit} song failed (${status}): ${errors}")
endif()
file(ARCHIVE_EXTRACT INPUT ${WORK_DIR}/song.tar DESTINATION ${WORK_DIR})

execute_process(COMMAND ${TOOL} render ${WORK_DIR}/song -o ${WORK_DIR}/music.wav RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nightjar-tool render failed (${status}): ${errors}")
endif()
file(MD5 ${WORK_DIR}/music.wav md5)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT md5 STREQUAL expected_md5)
  message(FATAL_ERROR "the song at ${commit} renders to md5 ${md5}, not ${expected_md5}")
endif()
message("the song at ${commit} renders to md5 ${md5}")
