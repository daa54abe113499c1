"""Builds the Python module `morvel` with setuptools and pybind11: the
module's own sources and the library's, compiled directly (C++17).

    pip install .
    # without a package index (pybind11 and setuptools from the system):
    python3 -m venv --system-site-packages v && v/bin/pip install --no-build-isolation .

The library's source list and the version are read from CMakeLists.txt, so
that the two builds cannot drift apart.
"""
import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))


def cmake_text():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        return f.read()


def library_sources(text):
    """The sources of the morvel_core library target, as CMake builds it."""
    block = re.search(r"add_library\(morvel_core STATIC(.*?)\)", text, re.S)
    if block is None:
        raise RuntimeError("CMakeLists.txt: no add_library(morvel_core STATIC ...)")
    return block.group(1).split()


def version(text):
    found = re.search(r"project\(morvel VERSION ([0-9.]+)", text)
    if found is None:
        raise RuntimeError("CMakeLists.txt: no project version")
    return found.group(1)


# Two compilers at a time unless NPY_NUM_BUILD_JOBS says otherwise.
ParallelCompile("NPY_NUM_BUILD_JOBS", default=2).install()

# Apart from the CMake build folder, which is also called build/.
BUILD = "build-pip"
os.makedirs(os.path.join(HERE, BUILD), exist_ok=True)

TEXT = cmake_text()
VERSION = version(TEXT)

setup(
    version=VERSION,
    ext_modules=[
        Pybind11Extension(
            "morvel",
            sources=["python/morvel_module.cpp", "python/collection.cpp"] + library_sources(TEXT),
            include_dirs=["src", "python"],
            define_macros=[("MORVEL_VERSION", f'"{VERSION}"')],
            extra_compile_args=["-O2"],
            extra_link_args=["-pthread"],
            cxx_std=17,
        )
    ],
    options={"build": {"build_base": BUILD}, "egg_info": {"egg_base": BUILD}},
)
