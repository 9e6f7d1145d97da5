# SPDX-License-Identifier: MIT
"""Builds the extension module with the project's CMake build: configures a
tree of its own (the library static, no tests, no manual pages) for the
interpreter that runs this, builds the module's target, and puts the module
(and its type stub, when there is one) where setuptools wants it."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
BUILD_BASE = os.environ.get("MDSAFE_BUILD_BASE", "build-python")


def version():
    header = (ROOT / "include" / "mdsafe" / "version.h").read_text(encoding="utf-8")
    return re.search(r'#define MDSAFE_VERSION_STRING "([^"]+)"', header).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = self.parallel or os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or min(os.cpu_count() or 1, 4)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                        "-DMDSAFE_PYTHON=ON", "-DMDSAFE_TESTS=OFF", "-DMDSAFE_MAN=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(tree), "--target", "mdsafe_python", "-j", str(jobs)],
                       check=True)
        built = next((tree / "python").glob("mdsafe*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)
        for stub in (ROOT / "python").glob("*.pyi"):
            shutil.copyfile(stub, target.parent / stub.name)


setup(
    version=version(),
    packages=[],
    py_modules=[],
    ext_modules=[Extension("mdsafe", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Not build/, which is the CMake presets' tree.
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    zip_safe=False,
)
