"""Builds the extension symeig._symeig with the project's CMake (one build of symeig::eigh, the
same as the C++ library's) and places it in the package; the metadata is in pyproject.toml."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DSYMEIG_BUILD_PYTHON=ON", "-DSYMEIG_BUILD_TESTS=OFF", "-DSYMEIG_BUILD_BENCH=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        # The cores this process may run on (a container or taskset may give fewer than the machine's).
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(cores))
        subprocess.run(configure, check=True)
        module = ext.name.rpartition(".")[2]
        subprocess.run(["cmake", "--build", str(build), "--target", module, "--parallel", jobs], check=True)
        built = next((build / "python" / "symeig").glob(f"{module}.*"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension(f"symeig.{name}", sources=[]) for name in ("_symeig", "_spectral")],
      cmdclass={"build_ext": CMakeBuild})
