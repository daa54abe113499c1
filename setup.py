"""Builds the Python module `morvel` with setuptools and pybind11: the
module's own sources and the library's, compiled directly (C++17).

    pip install .
    # without a package index (pybind11 and setuptools from the system):
    python3 -m venv --system-site-packages v && v/bin/pip install --no-build-isolation .

The library's source list (cmake/library_sources.txt) and the version
(VERSION) are the files CMakeLists.txt reads, so that the two builds cannot
drift apart. What CMake generates for the library
is made here too, by the same script: the report page's style sheet and script
as bytes (cmake/embed_assets.cmake, run by cmake); the page's WebAssembly core is left
out (page_core_none.cpp), since the module writes no page.
"""
import os
import subprocess

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))


def library_sources():
    """The sources of the layers' libraries, as CMake builds them: every line
    "LAYER PATH" of cmake/library_sources.txt, the driver's left out (the
    module is a driver of its own)."""
    with open(os.path.join(HERE, "cmake", "library_sources.txt"), encoding="utf-8") as f:
        rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
    return [path for layer, path in rows if layer != "cli"]


def generate_report_assets(generated):
    """Writes outputs/report/report_assets.h under `generated`, as the CMake
    build does, by the same script (cmake/embed_assets.cmake; Debian: cmake)."""
    subprocess.run(["cmake", f"-DMORVEL_GENERATED={generated}", "-P",
                    os.path.join(HERE, "cmake", "embed_assets.cmake")], check=True)


def version():
    with open(os.path.join(HERE, "VERSION"), encoding="utf-8") as f:
        return f.readline().strip()


# Two compilers at a time unless NPY_NUM_BUILD_JOBS says otherwise.
ParallelCompile("NPY_NUM_BUILD_JOBS", default=2).install()

# Apart from the CMake build folder, which is also called build/.
BUILD = "build-pip"
os.makedirs(os.path.join(HERE, BUILD), exist_ok=True)

VERSION = version()
GENERATED = os.path.join(BUILD, "generated")
generate_report_assets(os.path.join(HERE, GENERATED))

setup(
    version=VERSION,
    ext_modules=[
        Pybind11Extension(
            "morvel",
            sources=["python/morvel_module.cpp", "python/collection.cpp",
                     "src/outputs/report/page_core_none.cpp"] + library_sources(),
            include_dirs=["src", "python", GENERATED],
            libraries=["z"],  # zlib, as CMake links the library (Debian: zlib1g-dev)
            define_macros=[("MORVEL_VERSION", f'"{VERSION}"')],
            extra_compile_args=["-O2"],
            extra_link_args=["-pthread"],
            cxx_std=17,
        )
    ],
    options={"build": {"build_base": BUILD}, "egg_info": {"egg_base": BUILD}},
)
