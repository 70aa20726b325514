// Script downloads of the typed-script runtime.
#pragma once

// Polls the running script downloads once a frame and completes finished
// ones. No download runs before the runtime offers them.
void curl_update();
