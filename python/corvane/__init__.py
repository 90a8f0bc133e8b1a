"""corvane: robot control for small wheeled robots, with a mock platform and a table simulator.

The extension modules are imported one by one (``import corvane.hal``); importing the package itself
loads none of them, because their import order matters (``hal`` before ``quillet``).
"""
