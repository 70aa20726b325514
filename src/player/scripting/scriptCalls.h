// Game control's calls into typed-script objects: references, behaviour
// slots, plug-ins, and the closures and coroutines that tweens and delays
// resume, each call under an error trap of its own.
#pragma once

// Installs the calls into game control's services (once the runtime can
// run script code).
void InstallScriptCalls();
