# cmake -DOBJDUMP=<objdump> -DBINARIES=<a|b|...> -P CheckShippedLinks.cmake
#
# Fails when a program or bundle we ship, other than the render process of 3D views, needs a
# library of the OpenGL driver: the host's process makes no OpenGL call (scripting/glrender/), and a
# driver loaded into it would be code it cannot use but runs as it loads.

string(REPLACE "|" ";" BINARIES "${BINARIES}")
set(failures "")
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE text ERROR_VARIABLE error
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${binary}: ${error}")
  endif()
  string(REGEX MATCHALL "NEEDED +lib(GL|EGL|GLX|OpenGL|GLU|GLdispatch|OSMesa|gbm)[.a-zA-Z0-9_-]*" needed "${text}")
  if(needed)
    string(REGEX REPLACE "NEEDED +" "" needed "${needed}")
    string(REPLACE ";" ", " needed "${needed}")
    string(APPEND failures "  ${binary}: ${needed}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "shipped binaries that need the OpenGL driver:\n${failures}")
endif()
list(LENGTH BINARIES count)
message(STATUS "${count} shipped binaries need no library of the OpenGL driver")
