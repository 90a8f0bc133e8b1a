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
import sys
import tempfile

from pybind11_stubgen import main as stubgen

ROOT = pathlib.Path(__file__).resolve().parents[1]
COMMITTED = ROOT / "python"
PACKAGE = "corvane"

# A default argument that is a bound object has no source form ("<... object at 0x...>"); the stub
# writes it as "...", which type checkers read as "has a default".
OBJECT_REPR = r"<.* object at 0x[0-9a-f]+>"

# pybind11's path caster names its argument os.PathLike but takes str and bytes as well (it calls
# os.fspath); a stub that said os.PathLike alone would reject the common call with a str.
PATH_ARGUMENT = (re.compile(r": os\.PathLike\b(?!\[)"), ": str | bytes | os.PathLike[str] | os.PathLike[bytes]")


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


def generate(output_dir: pathlib.Path) -> None:
    modules = import_in_working_order(extension_module_names())
    stubgen(["--exit-code", "--ignore-invalid-expressions", OBJECT_REPR, "--numpy-array-use-type-var",
             "-o", str(output_dir), *modules])
    pattern, replacement = PATH_ARGUMENT
    for stub in (output_dir / PACKAGE).rglob("*.pyi"):
        stub.write_text(pattern.sub(replacement, stub.read_text()))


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
    args = parser.parse_args()
    if not args.check:
        for stale in (COMMITTED / PACKAGE).rglob("*.pyi"):
            stale.unlink()
        generate(COMMITTED)
        return
    with tempfile.TemporaryDirectory() as scratch:
        generate(pathlib.Path(scratch))
        diff = differences(stub_files(pathlib.Path(scratch)), stub_files(COMMITTED))
    if diff:
        sys.stdout.writelines(diff)
        sys.exit("stubs: the committed type stubs differ from the built modules; run scripts/stubs and review")


if __name__ == "__main__":
    main()
