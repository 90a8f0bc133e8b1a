"""Timing of Python-level calls for the benchmarks: the best of several timings, and a table of the
figures with each one's ratio to the first row, the no-op call."""

import timeit


def best_ns_per_call(stmt, namespace, calls, repeats):
    """The best of `repeats` timings of `calls` runs of `stmt`, in nanoseconds per call."""
    timer = timeit.Timer(stmt, globals=namespace)
    return min(timer.repeat(repeat=repeats, number=calls)) / calls * 1e9


def print_call_table(rows):
    """Prints (name, ns) rows with each one's ratio to the first row's figure."""
    baseline = rows[0][1]
    width = max(len(name) for name, _ in rows)
    print(f"{'call':<{width}}  {'ns/call':>9}  {'ratio':>6}")
    for name, ns in rows:
        print(f"{name:<{width}}  {ns:>9.1f}  {ns / baseline:>6.2f}")
