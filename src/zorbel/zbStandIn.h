#pragma once
// The least of the runtime library that checking source text needs while the
// library itself is not loaded (the command-line checker, tests, benchmarks):
// the operator methods of the value types (byte and IntPtr compared and
// printed only) and the coroutine base class.
// Nothing here runs: the methods carry intrinsic numbers, not code.

// Registers the stand-in classes once per process; does nothing when the
// value types already have classes (the runtime library is loaded).
void ZbRegisterStandInRuntime();
