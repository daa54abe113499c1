"""Builds the Python module `morvel` with setuptools and pybind11: the
module's own sources and the library's, compiled directly (C++17).

    pip install .
    # without a package index (pybind11 and setuptools from the system):
    python3 -m venv --system-site-packages v && v/bin/pip install --no-build-isolation .

The library's source list and the version are read from CMakeLists.txt, so
that the two builds cannot drift apart. What CMake generates for the library
is made here too: the report page's style sheet and script as bytes (as
cmake/embed_assets.cmake makes them); the page's WebAssembly core is left
out (page_core_none.cpp), since the module writes no page.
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
    """The sources of the layers' libraries, as CMake builds them: every
    set(morvel_<layer>_sources ...) of CMakeLists.txt, the drivers' left out
    (the module is a driver of its own)."""
    blocks = re.findall(r"set\(morvel_([a-z]+)_sources(.*?)\)", text, re.S)
    if not blocks:
        raise RuntimeError("CMakeLists.txt: no set(morvel_<layer>_sources ...)")
    return [source for layer, block in blocks if layer not in ("cli", "simulate") for source in block.split()]


def asset_bytes(path):
    """The file's bytes as the initializers "0x2f,0x2a,..." of a char array;
    the file must not hold what would end its element of the page early."""
    with open(path, "rb") as f:
        data = f.read()
    for closing in (b"</script", b"</style"):
        if closing in data.lower():
            raise RuntimeError(f"{path} must not contain '{closing.decode()}'")
    return "".join(f"0x{byte:02x}," for byte in data)


def generate_report_assets(generated):
    """Writes outputs/report/report_assets.h under `generated`."""
    assets = os.path.join(HERE, "src", "outputs", "report")
    with open(os.path.join(assets, "report_assets.h.in"), encoding="utf-8") as f:
        header = f.read()
    header = header.replace("@REPORT_CSS_BYTES@", asset_bytes(os.path.join(assets, "report.css")))
    header = header.replace("@REPORT_JS_BYTES@", asset_bytes(os.path.join(assets, "report.js")))
    out_dir = os.path.join(generated, "outputs", "report")
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "report_assets.h"), "w", encoding="utf-8") as f:
        f.write(header)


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
GENERATED = os.path.join(BUILD, "generated")
generate_report_assets(os.path.join(HERE, GENERATED))

setup(
    version=VERSION,
    ext_modules=[
        Pybind11Extension(
            "morvel",
            sources=["python/morvel_module.cpp", "python/collection.cpp",
                     "src/outputs/report/page_core_none.cpp"] + library_sources(TEXT),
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
