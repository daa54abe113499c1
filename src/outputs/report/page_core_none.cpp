// page_core_wasm() of a build without the report page's core (see
// cmake/page_core.cmake; the pip build of the Python module, which writes no
// page, has none either): a page then holds the scenarios that fit into its
// budget.
#include "outputs/report/page_core.h"

std::string_view page_core_wasm() { return {}; }
