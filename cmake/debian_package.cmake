# What `cmake --install` puts beside the program, and the Debian packages
# that CPack makes of it (`cpack -G DEB` in the build folder, or the
# `package` target):
#   morvel         /usr/bin/morvel, /usr/bin/morvel-slurm,
#                  /usr/bin/morvel-simulate, the manual pages,
#                  bash completion, and under /usr/share/doc/morvel/ the
#                  README, the examples, the changelog and the Debian
#                  copyright file (which holds the licence);
#   python3-morvel the Python module in /usr/lib/python3/dist-packages, for
#                  the one Python version it was built with.
# The module is a package of its own, as Debian's Python policy has it: the
# tool then needs no Python on a cluster node, and the module's tie to one
# Python version (a newer Python cannot load it) does not hold the tool back.
#
# Install components: `tool` (everything of the first package) and `python`
# (set in python/CMakeLists.txt).

find_program(MORVEL_GZIP gzip REQUIRED)

# The Debian copyright file, written at configure time from LICENSE so that
# the licence text has one source. Machine-readable format; the MIT licence
# is called Expat there.
function(morvel_debian_copyright output)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE: no 'Copyright (c) ...' line followed by the licence text")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" body)
  # Continuation lines begin with a space; an empty line is written " .".
  string(REPLACE "\n" "\n " body " ${body}")
  string(REPLACE "\n \n" "\n .\n" body "${body}")
  string(REPLACE "\n \n" "\n .\n" body "${body}")
  file(WRITE ${output} "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: morvel
Comment: The report page's scenario code (src/outputs/report/wasm/) is
 compiled to WebAssembly and linked with parts of Debian's WebAssembly C and
 C++ libraries, which usr/bin/morvel thus embeds: wasi-libc (CC0-1.0,
 BSD-2-clause, MIT), libc++-14-dev-wasm32, libc++abi-14-dev-wasm32 and
 libclang-rt-14-dev-wasm32 (Apache-2.0 with LLVM exceptions). Their terms are
 stated in the copyright files of those Debian packages.

Files: *
Copyright: ${holder}
License: Expat

License: Expat
${body}
")
endfunction()

# Debian ships manual pages and changelogs compressed: a target that writes
# ${PROJECT_BINARY_DIR}/packaging/<name>.gz from `source`. -n keeps the name and time
# out of the file, so that two builds give the same bytes.
function(morvel_gzip target source name)
  set(output ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${MORVEL_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

set(morvel_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/morvel)
morvel_debian_copyright(${PROJECT_BINARY_DIR}/packaging/copyright)
# packaging/changelog: the changes of each version, in Debian's format; its
# newest entry is the version of the project() line.
morvel_gzip(morvel_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
              README.md
        DESTINATION ${morvel_doc_dir} COMPONENT tool)
install(FILES examples/mito.txt examples/equal.txt
        DESTINATION ${morvel_doc_dir}/examples COMPONENT tool)
morvel_gzip(morvel_man_page ${PROJECT_SOURCE_DIR}/man/morvel.1 morvel.1)
morvel_gzip(morvel_simulate_man_page ${PROJECT_SOURCE_DIR}/man/morvel-simulate.1 morvel-simulate.1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/morvel.1.gz
              ${PROJECT_BINARY_DIR}/packaging/morvel-simulate.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
# bash-completion loads completions/NAME the first time NAME is completed.
install(FILES scripts/bash-completion/morvel scripts/bash-completion/morvel-simulate
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tool)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvel)
# The version that `morvel --version` prints.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(MORVEL_PACKAGE_MAINTAINER "the morvel authors <morvel@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages (a packager sets their own)")
set(CPACK_PACKAGE_CONTACT "${MORVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies from dpkg-shlibdeps (Debian: dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME morvel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION science)
# The Slurm job script submits with sbatch.
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "slurm-client, python3-morvel")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "rearrangement scenarios between gene orders
morvel reads named gene orders (signed permutations of one set of genes) and
computes, for every ordered pair of genomes, a scenario of inversions,
transpositions, inverse transpositions and tandem duplication random loss
events that turns the first into the second, or only its length. It writes
distance matrices, neighbour-joining trees, tables, JSON Lines and an HTML
report, and splits large runs over threads, machines or a Slurm cluster.")

if(morvel_python_module)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-morvel)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module loads only into the Python version it was built for; shlibdeps
  # cannot see that, as the module links no libpython.
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${next_minor})")
  # Without NumPy, matrix() returns lists of lists.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-numpy)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "rearrangement scenarios between gene orders (Python 3)
The Python module of morvel: reads gene-order files and computes the
scenarios, their lengths, distance matrices (as NumPy arrays) and
neighbour-joining trees that the morvel program prints, from the same
library.")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-morvel COMPONENT python)
endif()

include(CPack)
