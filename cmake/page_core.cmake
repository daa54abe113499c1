# The report page's own copy of the scenario code (src/outputs/report/wasm):
# the same sources, compiled by clang to WebAssembly and built into the tool
# as bytes, so that a page can compute the scenarios it has no room to store.
#
# MORVEL_PAGE_CORE: AUTO builds it when clang and Debian's WebAssembly C++
# library (wasi-libc, libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32) are
# found, ON requires them, OFF never builds it. Without it a page holds the
# scenarios that fit into its budget, and says which those are.
set(MORVEL_PAGE_CORE AUTO CACHE STRING "Build the report page's WebAssembly core: AUTO, ON or OFF")
set_property(CACHE MORVEL_PAGE_CORE PROPERTY STRINGS AUTO ON OFF)

set(page_core_sources
  src/outputs/report/wasm/page_core.cpp
  src/outputs/report/pair_steps.cpp
  src/genom.cpp
  src/fatal.cpp
  src/helpers.cpp
  src/morvel_lib.cpp
  src/rearrangements.cpp
  src/tdl.cpp
  src/scenario/scenario_record.cpp
  src/scenario/improve.cpp
  src/scenario/order_steps.cpp
  src/scenario/within_three.cpp
  src/scenario/within_four.cpp
  src/scenario/search_level.cpp
  src/text/gene_text.cpp)

function(morvel_page_core_compiler out_var)
  set(${out_var} "" PARENT_SCOPE)
  if(MORVEL_PAGE_CORE STREQUAL "OFF")
    return()
  endif()
  find_program(MORVEL_WASM_CXX NAMES clang++ clang++-16 clang++-15 clang++-14)
  set(why "")
  if(NOT MORVEL_WASM_CXX)
    set(why "clang++ not found (Debian: clang)")
  else()
    # One small C++ file with the library's containers shows whether the
    # WebAssembly C++ library is there.
    set(probe_dir ${PROJECT_BINARY_DIR}/page_core_probe)
    file(WRITE ${probe_dir}/probe.cpp
         "#include <string>\n#include <vector>\n"
         "extern \"C\" __attribute__((export_name(\"probe\"))) int probe(int n) {\n"
         "  std::vector<std::string> v(static_cast<unsigned>(n), \"x\"); return static_cast<int>(v.size()); }\n"
         "extern \"C\" void* __cxa_allocate_exception(unsigned long) { return nullptr; }\n"
         "extern \"C\" void __cxa_throw(void*, void*, void (*)(void*)) { __builtin_trap(); }\n")
    execute_process(
      COMMAND ${MORVEL_WASM_CXX} --target=wasm32-wasi -std=c++17 -Os -mexec-model=reactor
              -o ${probe_dir}/probe.wasm ${probe_dir}/probe.cpp
      RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_QUIET)
    if(NOT probe_status EQUAL 0)
      set(why "${MORVEL_WASM_CXX} cannot build WebAssembly (Debian: wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 lld)")
    endif()
  endif()
  if(why)
    if(MORVEL_PAGE_CORE STREQUAL "ON")
      message(FATAL_ERROR "MORVEL_PAGE_CORE=ON: ${why}")
    endif()
    message(STATUS "Report page core: not built, ${why}")
    return()
  endif()
  message(STATUS "Report page core: ${MORVEL_WASM_CXX} --target=wasm32-wasi")
  set(${out_var} ${MORVEL_WASM_CXX} PARENT_SCOPE)
endfunction()

# The library morvel_page_core: one C++ file that defines page_core_wasm(),
# the module's bytes (generated here) or none (page_core_none.cpp). A library
# of its own, so that the fuzz target, built from the layers' source lists in
# another folder, links it rather than compiling a file generated here.
function(morvel_add_page_core)
  morvel_page_core_compiler(wasm_cxx)
  set(generated ${PROJECT_BINARY_DIR}/generated/outputs/report/page_core_bytes.cpp)
  if(NOT wasm_cxx)
    morvel_page_core_library(${PROJECT_SOURCE_DIR}/src/outputs/report/page_core_none.cpp)
    return()
  endif()
  set(wasm ${PROJECT_BINARY_DIR}/page_core.wasm)
  list(TRANSFORM page_core_sources PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)
  add_custom_command(
    OUTPUT ${wasm}
    COMMAND ${wasm_cxx} --target=wasm32-wasi -std=c++17 -O2 -mexec-model=reactor
            -Wl,--strip-all -I${PROJECT_SOURCE_DIR}/src -o ${wasm} ${sources}
    DEPENDS ${sources} ${headers}
    COMMENT "Compiling the report page's core to WebAssembly"
    VERBATIM)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${wasm} -DOUTPUT=${generated}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_page_core.cmake
    DEPENDS ${wasm} ${PROJECT_SOURCE_DIR}/cmake/embed_page_core.cmake
    VERBATIM)
  morvel_page_core_library(${generated})
endfunction()

function(morvel_page_core_library source)
  add_library(morvel_page_core STATIC ${source})
  target_include_directories(morvel_page_core PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()
