#pragma once
// Start-up and shutdown of typed-script machine-code generation.

// Installs the class compiler that CompileCode uses (and the runner of
// static constructors), making the JIT kit's context.
void ZbInstallCodeGenerator();
// Uninstalls it and releases the kit with its code, the interface thunks and
// the table of compiled functions. Script code must not run afterwards.
void ZbReleaseCodeGenerator();
