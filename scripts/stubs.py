"""Type stubs of the corvane extension modules, generated with pybind11-stubgen from a built tree.

    stubs.py            regenerate python/corvane/**/*.pyi from the corvane that the interpreter imports
    stubs.py --check    regenerate into a temporary folder and fail with a diff if the committed stubs differ

Every extension module found beside the imported package is covered, so a module added to the build
gets its stubs without a change here.
"""
import argparse
import difflib
import importlib
import importlib.machinery
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
COMMITTED = ROOT / "python"
PACKAGE = "corvane"

# A default argument that is a bound object has no source form ("<... object at 0x...>"); the stub
# writes it as "...", which type checkers read as "has a default".
OBJECT_REPR = r"<.* object at 0x[0-9a-f]+>"

# pybind11's path caster names its argument os.PathLike but takes str and bytes as well (it calls
# os.fspath); a stub that said os.PathLike alone would reject the common call with a str.
PATH_ARGUMENT = (re.compile(r": os\.PathLike\b(?!\[)"), ": str | bytes | os.PathLike[str] | os.PathLike[bytes]")

# pybind11's Eigen caster names a vector (an Eigen matrix of one column) by its two dimensions, N x 1,
# but hands it to Python, and takes it from there, as a one-dimensional array of N elements.
# The first dimension is a literal size or, for a dynamic vector, the generator's type variable.
EIGEN_VECTOR_SHAPE = (re.compile(r"numpy\.ndarray\[tuple\[(typing\.Literal\[\d+\]|\w+), typing\.Literal\[1\]\]"),
                      r"numpy.ndarray[tuple[\1]")

# pybind11 writes a signature when a function is bound: a type of another module that is not loaded
# yet appears under its C++ name, which the generator reports as an invalid expression.
CPP_NAME_IN = re.compile(r"In (" + PACKAGE + r"\.\w+)\S* : Invalid expression '[^']*::")


def extension_module_names() -> list[str]:
    # Modules built for this interpreter carry its tag; the package's plain .so files are the native
    # libraries behind them.
    suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
    package_dir = pathlib.Path(importlib.import_module(PACKAGE).__file__).parent
    names = sorted(f"{PACKAGE}.{path.name[: -len(suffix)]}" for path in package_dir.glob("*" + suffix))
    if not names:
        sys.exit(f"stubs: no extension modules beside {package_dir}; build corvane first")
    return names


def import_in_working_order(names: list[str]) -> list[str]:
    """Some modules need others loaded first (their base classes and default values live there);
    retrying until nothing more loads finds such an order without naming one."""
    loaded, pending = [], list(names)
    while pending:
        failed = []
        for name in pending:
            try:
                importlib.import_module(name)
                loaded.append(name)
            except ImportError as error:
                failed.append((name, error))
        if len(failed) == len(pending):
            sys.exit("stubs: cannot import " + "; ".join(f"{name}: {error}" for name, error in failed))
        pending = [name for name, _ in failed]
    return loaded


def generate_in_this_process(modules: list[str], output_dir: pathlib.Path) -> None:
    from pybind11_stubgen import main as stubgen

    stubgen(["--exit-code", "--ignore-invalid-expressions", OBJECT_REPR, "--numpy-array-use-type-var",
             "-o", str(output_dir), *import_in_working_order(modules)])
    for stub in (output_dir / PACKAGE).rglob("*.pyi"):
        text = stub.read_text()
        for pattern, replacement in (PATH_ARGUMENT, EIGEN_VECTOR_SHAPE):
            text = pattern.sub(replacement, text)
        stub.write_text(text)


def generate(output_dir: pathlib.Path) -> None:
    """Each attempt runs in a fresh interpreter, because a module's signatures are fixed when it is
    loaded; a module that named C++ types is loaded later in the next attempt."""
    order = extension_module_names()
    for _ in range(len(order) + 1):
        attempt = subprocess.run([sys.executable, __file__, "--generate-into", str(output_dir), *order],
                                 capture_output=True, text=True)
        if attempt.returncode == 0:
            return
        too_early = set(CPP_NAME_IN.findall(attempt.stderr))
        if not too_early or order[-len(too_early):] == [name for name in order if name in too_early]:
            sys.stderr.write(attempt.stderr)
            sys.exit("stubs: pybind11-stubgen failed")
        order = [name for name in order if name not in too_early] + [name for name in order if name in too_early]
    sys.exit("stubs: no import order gives every module's signatures in Python types")


def stub_files(root: pathlib.Path) -> dict[str, str]:
    return {str(path.relative_to(root)): path.read_text() for path in sorted((root / PACKAGE).rglob("*.pyi"))}


def differences(expected: dict[str, str], actual: dict[str, str]) -> list[str]:
    lines = []
    for name in sorted(expected.keys() | actual.keys()):
        lines += difflib.unified_diff(actual.get(name, "").splitlines(keepends=True),
                                      expected.get(name, "").splitlines(keepends=True),
                                      f"committed/{name}", f"generated/{name}")
    return lines


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the committed stubs instead of writing")
    parser.add_argument("--generate-into", type=pathlib.Path, help=argparse.SUPPRESS)
    parser.add_argument("modules", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.generate_into:
        generate_in_this_process(args.modules, args.generate_into)
    elif args.check:
        with tempfile.TemporaryDirectory() as scratch:
            generate(pathlib.Path(scratch))
            diff = differences(stub_files(pathlib.Path(scratch)), stub_files(COMMITTED))
        if diff:
            sys.stdout.writelines(diff)
            sys.exit("stubs: the committed type stubs differ from the built modules; run scripts/stubs and review")
    else:
        with tempfile.TemporaryDirectory() as scratch:
            generate(pathlib.Path(scratch))
            for stale in (COMMITTED / PACKAGE).rglob("*.pyi"):
                stale.unlink()
            for name, text in stub_files(pathlib.Path(scratch)).items():
                (COMMITTED / name).parent.mkdir(parents=True, exist_ok=True)
                (COMMITTED / name).write_text(text)


if __name__ == "__main__":
    main()
