# One static library per layer of docs/ARCHITECTURE.md, each linking only the
# layer below it, so that an include that runs upward fails to build.
#
# A library sees headers through a folder of its own in the build tree,
# <build>/layers/<layer>, which holds links to its own source folders only
# (the model's: its headers at the top of src/ and the text folder); the
# folders of lower layers come from the libraries it links. So "outputs/x.h"
# is found by the outputs library and those above it, and by no other.
#
# The compiler looks for a quoted include first in the folder of the file
# that includes it. For a file in src/run/ that folder holds no "outputs/";
# but the model's sources lie at the top of src/, beside every layer's
# folder, and so they are compiled through links in their layer's own folder
# as well.

# morvel_layer(NAME SOURCES files... [FOLDERS folders...] [TOP_HEADERS] [BELOW layer])
#   NAME         the library is morvel_NAME
#   SOURCES      its sources, relative to the project (src/...)
#   FOLDERS      folders under src/ that it owns ("outputs" owns src/outputs)
#   TOP_HEADERS  it owns the headers at the top of src/ and compiles its
#                sources found there through its own folder
#   BELOW        the layer it links
function(morvel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TOP_HEADERS" "BELOW" "SOURCES;FOLDERS")
  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  # Only links live there; each is removed itself, never what it points to.
  file(GLOB old_links LIST_DIRECTORIES true ${view}/*)
  foreach(link ${old_links})
    file(REMOVE ${link})
  endforeach()
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${arg_FOLDERS})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  set(sources "")
  foreach(source ${arg_SOURCES})
    get_filename_component(source_dir ${source} DIRECTORY)
    if(arg_TOP_HEADERS AND source_dir STREQUAL "src")
      get_filename_component(base ${source} NAME)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${source} ${view}/${base} SYMBOLIC)
      list(APPEND sources ${view}/${base})
    else()
      list(APPEND sources ${PROJECT_SOURCE_DIR}/${source})
    endif()
  endforeach()
  if(arg_TOP_HEADERS)
    file(GLOB top_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)
    foreach(header ${top_headers})
      get_filename_component(base ${header} NAME)
      file(CREATE_LINK ${header} ${view}/${base} SYMBOLIC)
    endforeach()
  endif()
  add_library(morvel_${name} STATIC ${sources})
  target_include_directories(morvel_${name} PUBLIC ${view})
  if(arg_BELOW)
    target_link_libraries(morvel_${name} PUBLIC morvel_${arg_BELOW})
  endif()
  if(CMAKE_POSITION_INDEPENDENT_CODE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Position-independent code lets GCC assume that any global function may
    # be replaced at load time, and so inline none; the library is never
    # replaced that way, and the tool keeps its speed.
    target_compile_options(morvel_${name} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()
