"""Example robot program: lists the corvane modules this build provides."""
import importlib
import pkgutil
import sys

import corvane


def main() -> None:
    names = sorted(info.name for info in pkgutil.iter_modules(corvane.__path__))
    print("corvane modules:", ", ".join(names))
    for name in names:
        module = importlib.import_module(f"corvane.{name}")
        print(f"  corvane.{name}: {module.__doc__}")
    if len(sys.argv) > 1:
        print("table map:", sys.argv[1])


if __name__ == "__main__":
    main()
