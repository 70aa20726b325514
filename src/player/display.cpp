/*
 * Hands out one shared display object, made at the first call.
 */
#include "player/display.h"

TDisplay& Display() {
    static TDisplay display;
    return display;
}
