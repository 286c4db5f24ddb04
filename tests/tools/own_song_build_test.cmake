# The route from `nightjar-tool new` to a program of one's own: a song
# folder started by the tool and built into the player with NIGHTJAR_SONG
# renders, byte for byte, what the tool renders from the folder.
# cmake -DSOURCE_DIR= -DTOOL= -DWORK_DIR= -DBUILD_DIR= -DGENERATOR= -DCOMPILER= [-DLAUNCHER=]
#       -P own_song_build_test.cmake
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR} ${BUILD_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/program ${WORK_DIR}/tool)
run("nightjar-tool new" ${TOOL} new ${WORK_DIR}/song)

# Release, as the main build's objects are, so that a compiler cache serves
# most of this build; BUILD_DIR lies as deep as the main build folder, so
# that a cache that writes paths relative to the folder finds the same
# command lines.
set(options -DCMAKE_BUILD_TYPE=Release -DNIGHTJAR_TESTS=OFF -DNIGHTJAR_SONG=${WORK_DIR}/song
            -DCMAKE_CXX_COMPILER=${COMPILER})
if(LAUNCHER)
  list(APPEND options -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run("configuring" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR} ${options})
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
run("building the player" ${CMAKE_COMMAND} --build ${BUILD_DIR} --target nightjar --parallel ${cores})

execute_process(COMMAND ${BUILD_DIR}/nightjar -wav WORKING_DIRECTORY ${WORK_DIR}/program
                RESULT_VARIABLE status OUTPUT_VARIABLE banner)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nightjar -wav failed (${status})")
endif()
file(STRINGS ${WORK_DIR}/song/song.toml title_line REGEX "^title = ")
string(REGEX REPLACE "^title = " "" title "${title_line}")
string(FIND "${banner}" "Nightjar plays ${title}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the banner does not name the song ${title}:\n${banner}")
endif()

run("nightjar-tool render" ${TOOL} render ${WORK_DIR}/song -o ${WORK_DIR}/tool/music.wav)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/program/music.wav ${WORK_DIR}/tool/music.wav
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the player built with the new song renders another music.wav than nightjar-tool render")
endif()
file(REMOVE_RECURSE ${WORK_DIR} ${BUILD_DIR})
