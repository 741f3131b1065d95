# cmake -DNM=<nm> -DLISTS=<file setting BINARIES, ARCHIVES and USER_ENVIRONMENT> -P CheckShippedSymbols.cmake
#
# Fails when a program or bundle we ship defines a test hook: a function named ...ForTesting, or
# any function or variable that a test-only library defines (linked in by mistake, or defined again
# in a shipped source). Weak symbols are left out: inline and template code that a test-only
# library and the product both use is generated in both. Fails too when one holds the name of an
# environment variable of ours (TESSELLAR_...) that is not one a user may set: a switch that only
# tests set belongs in a test-only library, or in what the test does to the system around it.

cmake_policy(SET CMP0057 NEW)
include("${LISTS}")

function(read_symbols file options out)
  execute_process(COMMAND "${NM}" ${options} "${file}" OUTPUT_VARIABLE text ERROR_VARIABLE error
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}: ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(hooks "")
foreach(archive IN LISTS ARCHIVES)
  # POSIX format: one "name type [value size]" line per symbol, archive members as "file[member]:".
  read_symbols("${archive}" "--defined-only;--extern-only;--format=posix" text)
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [TDBR]" defined "${text}")
  foreach(entry IN LISTS defined)
    string(REGEX REPLACE "^\n?([^ ]+) .$" "\\1" name "${entry}")
    list(APPEND hooks "${name}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES hooks)
list(LENGTH hooks hookCount)
if(hookCount EQUAL 0)
  message(FATAL_ERROR "the test-only libraries define no symbols: are they built? (${ARCHIVES})")
endif()

# nm's listings of the binaries run to megabytes: grep reads them, as CMake's string commands take
# half a minute over them.
set(patterns "")
foreach(hook IN LISTS hooks)
  list(APPEND patterns -e "${hook}")
endforeach()
set(failures "")
foreach(binary IN LISTS BINARIES)
  foreach(check IN ITEMS "--demangle;ForTesting;-e;ForTesting" "--no-demangle;hooks;-x;${patterns}")
    list(POP_FRONT check demangle what)
    execute_process(COMMAND "${NM}" --defined-only ${demangle} --format=just-symbols "${binary}"
                    COMMAND grep -F ${check}
                    OUTPUT_VARIABLE found RESULTS_VARIABLE results ERROR_VARIABLE error)
    list(GET results 0 listed)
    if(NOT listed EQUAL 0)
      message(FATAL_ERROR "${NM} could not read ${binary}: ${error}")
    endif()
    if(found)
      string(REPLACE "\n" "\n    " found "${found}")
      string(APPEND failures "  ${binary} (${what}):\n    ${found}\n")
    endif()
  endforeach()
endforeach()

foreach(binary IN LISTS BINARIES)
  # grep answers 1 when nothing matches.
  execute_process(COMMAND grep -a -o -E "TESSELLAR_[A-Z0-9_]+" "${binary}" OUTPUT_VARIABLE found
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(result GREATER 1)
    message(FATAL_ERROR "grep could not read ${binary}: ${error}")
  endif()
  string(REGEX MATCHALL "TESSELLAR_[A-Z0-9_]+" names "${found}")
  if(names)
    list(REMOVE_DUPLICATES names)
  endif()
  set(switches "")
  foreach(name IN LISTS names)
    if(NOT name IN_LIST USER_ENVIRONMENT)
      list(APPEND switches "${name}")
    endif()
  endforeach()
  if(switches)
    string(REPLACE ";" "\n    " switches "${switches}")
    string(APPEND failures "  ${binary} (environment switches no user sets):\n    ${switches}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "test hooks in shipped binaries:\n${failures}")
endif()
list(LENGTH BINARIES binaryCount)
message(STATUS "${binaryCount} shipped binaries hold none of ${hookCount} test hooks, no ...ForTesting function "
               "and no environment switch but ${USER_ENVIRONMENT}")
