# Fails when docs/modules.md is not what `nightjar-tool modules` prints, so
# the reference cannot fall behind the module registry.
# Run as: cmake -DTOOL=<nightjar-tool> -DLISTING=<docs/modules.md> -P modules_listing_guard.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${TOOL} modules OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} modules failed: ${status}")
endif()
file(READ ${LISTING} stored)
if(NOT printed STREQUAL stored)
  message(FATAL_ERROR "${LISTING} is stale: regenerate it with `build/nightjar-tool modules > docs/modules.md`")
endif()
