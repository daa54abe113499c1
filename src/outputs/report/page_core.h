#ifndef MORVEL_OUTPUTS_REPORT_PAGE_CORE_H
#define MORVEL_OUTPUTS_REPORT_PAGE_CORE_H

#include <string_view>

// The report page's own copy of the scenario code, as a WebAssembly module
// (src/outputs/report/wasm/page_core.cpp); empty when the build has none
// (MORVEL_PAGE_CORE in cmake/page_core.cmake).
std::string_view page_core_wasm();

#endif
