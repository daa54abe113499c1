# The report page's style sheet and script are real files (lintable, testable
# on their own) that go into the program as byte arrays at configure time.
# The one way they are embedded: included by CMakeLists.txt, or run as
#   cmake -D MORVEL_GENERATED=DIR -P cmake/embed_assets.cmake
# by setup.py, which writes DIR/outputs/report/report_assets.h.
if(CMAKE_SCRIPT_MODE_FILE)
  get_filename_component(assets_source_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  set(assets_generated_dir ${MORVEL_GENERATED})
else()
  set(assets_source_root ${PROJECT_SOURCE_DIR})
  set(assets_generated_dir ${PROJECT_BINARY_DIR}/generated)
endif()
set(report_assets_dir ${assets_source_root}/src/outputs/report)

function(morvel_asset_bytes file out_var)
  file(READ ${file} text)
  string(TOLOWER "${text}" lower)
  # Inline in the page, either would end its element early.
  foreach(closing "</script" "</style")
    string(FIND "${lower}" "${closing}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} must not contain '${closing}'")
    endif()
  endforeach()
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

morvel_asset_bytes(${report_assets_dir}/report.css REPORT_CSS_BYTES)
morvel_asset_bytes(${report_assets_dir}/report.js REPORT_JS_BYTES)
morvel_asset_bytes(${report_assets_dir}/history.js HISTORY_JS_BYTES)
configure_file(${report_assets_dir}/report_assets.h.in
               ${assets_generated_dir}/outputs/report/report_assets.h @ONLY)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${report_assets_dir}/report.css ${report_assets_dir}/report.js
               ${report_assets_dir}/history.js)
endif()
