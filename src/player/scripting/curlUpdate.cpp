#include "player/scripting/curlUpdate.h"

void curl_update() {}
