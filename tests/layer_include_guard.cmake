# Fails when a layer includes a header of a layer above it, when dsp includes
# anything of ours but itself (it links to nothing of ours, so that any layer,
# tool or test can take it alone), or when the live stream includes the WAV
# writer (it needs the audio format, not a file).
# Run as: cmake -DSOURCE_DIR=<project source> -P layer_include_guard.cmake
cmake_minimum_required(VERSION 3.25)

# Each layer with the folders of ours whose headers it must not include.
set(layers dsp platform framework modules engine player)
set(ours "dsp/;platform/;framework/;modules/;engine/;player/;tools/;web/;tests/")
set(forbidden_dsp "${ours}")
list(REMOVE_ITEM forbidden_dsp "dsp/")
set(forbidden_platform "dsp/;framework/;modules/;engine/;player/;tools/;web/;tests/")
set(forbidden_framework "modules/;engine/;player/;tools/;web/;tests/")
set(forbidden_modules "engine/;player/;tools/;web/;tests/")
set(forbidden_engine "player/;tools/;web/;tests/")
set(forbidden_player "tools/;web/;tests/")
# Files kept apart from a header of their own layer, as "file stem:header".
set(kept_apart "player/audio_stream:player/wave_file.h")

set(found "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*$" "\\1" header "${line}")
      foreach(folder IN LISTS forbidden_${layer})
        if(header MATCHES "^${folder}")
          list(APPEND found "${file} includes ${header}")
        endif()
      endforeach()
      foreach(rule IN LISTS kept_apart)
        string(REPLACE ":" ";" rule "${rule}")
        list(GET rule 0 stem)
        list(GET rule 1 header_kept_out)
        if(file MATCHES "^${stem}\\.(h|cpp)$" AND header STREQUAL header_kept_out)
          list(APPEND found "${file} includes ${header}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(found)
  string(REPLACE ";" "\n  " listing "${found}")
  message(FATAL_ERROR "Includes through a layer's wall:\n  ${listing}")
endif()
message(STATUS "No include goes through a layer's wall")
