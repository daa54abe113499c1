# Finds what the Python module needs: the Python it is built for (with its
# headers) and pybind11. Debian's own Python, /usr/bin/python3, is taken
# unless Python_EXECUTABLE names another: it is the one whose packages
# (pybind11, numpy, pytest) the system installs.
#
# Sets, in the caller's scope:
#   morvel_python_module   ON when the module is built
#   MORVEL_PYTHON_MISSING  the Debian package that is missing, if any (the
#                          tests name it when they skip)
# and, when the module is built, position-independent code for everything,
# since the library is linked into a shared object.
macro(morvel_find_python_module)
  set(morvel_python_module OFF)
  set(MORVEL_PYTHON_MISSING "")
  string(TOUPPER "${MORVEL_PYTHON}" morvel_python_mode)
  if(morvel_python_mode STREQUAL "AUTO" OR MORVEL_PYTHON)
    if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
      set(Python_EXECUTABLE /usr/bin/python3)
    endif()
    find_package(Python 3.6 QUIET COMPONENTS Interpreter Development.Module)
    if(NOT Python_Interpreter_FOUND)
      set(MORVEL_PYTHON_MISSING python3)
    elseif(NOT Python_Development.Module_FOUND)
      set(MORVEL_PYTHON_MISSING python3-dev)
    else()
      find_package(pybind11 2.6 CONFIG QUIET)
      if(NOT pybind11_FOUND)
        set(MORVEL_PYTHON_MISSING pybind11-dev)
      endif()
    endif()
    if(MORVEL_PYTHON_MISSING STREQUAL "")
      set(morvel_python_module ON)
      set(CMAKE_POSITION_INDEPENDENT_CODE ON)
      message(STATUS "Python module: for ${Python_EXECUTABLE} (pybind11 ${pybind11_VERSION})")
    elseif(morvel_python_mode STREQUAL "AUTO")
      message(STATUS "Python module: not built (needs the Debian package ${MORVEL_PYTHON_MISSING})")
    else()
      message(FATAL_ERROR "MORVEL_PYTHON=ON needs the Debian package ${MORVEL_PYTHON_MISSING}")
    endif()
  endif()
endmacro()
