# Fails when an engine library calls the C library's math: those functions
# differ in their last bits between the C libraries of our targets, so the
# engine computes them itself (dsp/elementary_functions.h).
# Run as: cmake -DNM=<nm> -DLIBRARIES="<a>;<b>" -P library_math_guard.cmake
cmake_minimum_required(VERSION 3.25)
set(math_functions
    acos acosh asin asinh atan atan2 atanh cbrt ceil cos cosh erf erfc exp exp10 exp2 expm1 fdim floor fma fmax
    fmin fmod frexp hypot ilogb ldexp lgamma llrint llround log log10 log1p log2 logb lrint lround modf nearbyint
    nextafter pow remainder remquo rint round scalbn sin sincos sinh sqrt tan tanh tgamma trunc fesetround fegetround)
set(pattern "")
foreach(name IN LISTS math_functions)
  # float and long double forms, and glibc's finite-argument entry points
  list(APPEND pattern "${name}" "${name}f" "${name}l" "__${name}_finite" "__${name}f_finite")
endforeach()

set(found "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -u ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* U " "" symbol "${line}")
    string(REGEX REPLACE "@.*$" "" symbol "${symbol}")
    string(STRIP "${symbol}" symbol)
    if(symbol IN_LIST pattern)
      get_filename_component(name ${library} NAME)
      list(APPEND found "${name}: ${symbol}")
    endif()
  endforeach()
endforeach()

list(LENGTH LIBRARIES library_count)
if(found)
  list(REMOVE_DUPLICATES found)
  string(REPLACE ";" "\n  " listing "${found}")
  message(FATAL_ERROR "C-library math in the engine's libraries:\n  ${listing}")
endif()
message(STATUS "${library_count} libraries checked, no C-library math")
