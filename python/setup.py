"""The Python package mcspectra: the program's engine compiled into one
extension module with pybind11.

The engine's sources are the repository's own (../src), the list and the
per-file options that CMakeLists.txt gives the library mcspectra_core, so
that the module computes what the program computes, bit for bit. Nothing is
downloaded: `python3 -m pip install --no-build-isolation ./python` builds
against the setuptools and pybind11 already installed (Debian's
python3-setuptools and python3-pybind11).
"""
import os
import re
import sys

from setuptools import setup
from pybind11.setup_helpers import Pybind11Extension, build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def cmake_lists():
    path = os.path.join(ROOT, "CMakeLists.txt")
    if not os.path.exists(path):
        sys.exit("mcspectra: the engine's sources are not beside this "
                 "package (build it from the repository: ./python)")
    return open(path, encoding="utf-8").read()


def engine_sources(text):
    """The library's sources on this system, as CMakeLists.txt lists them
    (the POSIX side of the platform)."""
    core = re.search(r"set\(CORE_SOURCES\s+(.*?)\)", text, re.S).group(1)
    posix = re.search(r"else\(\)\s+list\(APPEND CORE_SOURCES\s+(.*?)\)",
                      text, re.S).group(1)
    return core.split() + posix.split()


def file_options(text):
    """The options CMakeLists.txt gives single files (the table drawing's
    copies for SSE4.1, AVX2 and FMA, the exact sum's for AVX-512)."""
    out = {}
    for name, opts in re.findall(
            r"set_source_files_properties\((\S+) PROPERTIES COMPILE_OPTIONS "
            r"\"?([^\")]+)\"?\)", text):
        out[name] = opts.split(";")
    return out


TEXT = cmake_lists()
VERSION = re.search(r"project\(mcspectra VERSION (\S+)", TEXT).group(1)
SOURCES = engine_sources(TEXT)
OPTIONS = file_options(TEXT) if os.uname().machine in ("x86_64", "AMD64") else {}


class engine_build_ext(build_ext):
    """build_ext with the per-file options of CMakeLists.txt."""

    def build_extension(self, ext):
        compile_one = self.compiler._compile

        def compile_with(obj, src, ext_, cc_args, extra_postargs, pp_opts):
            rel = os.path.relpath(src, ROOT).replace(os.sep, "/")
            more = OPTIONS.get(rel, [])
            return compile_one(obj, src, ext_, cc_args,
                               list(extra_postargs) + more, pp_opts)

        self.compiler._compile = compile_with
        try:
            super().build_extension(ext)
        finally:
            self.compiler._compile = compile_one


ext = Pybind11Extension(
    "mcspectra._engine",
    [os.path.join(HERE, "src", "engine_module.cpp")] +
    [os.path.join(ROOT, s) for s in SOURCES],
    include_dirs=[os.path.join(ROOT, "src")],
    define_macros=[("MCSPECTRA_VERSION", '"%s"' % VERSION)],
    # As the program: no fused multiply-add, no fast math.
    extra_compile_args=["-ffp-contract=off", "-fno-fast-math", "-O3", "-DNDEBUG"],
    cxx_std=17,
)

setup(
    name="mcspectra",
    version=VERSION,
    description="Monte Carlo chi-square test of mutational spectra",
    packages=["mcspectra"],
    ext_modules=[ext],
    cmdclass={"build_ext": engine_build_ext},
    install_requires=["numpy", "pandas"],
    python_requires=">=3.8",
)
