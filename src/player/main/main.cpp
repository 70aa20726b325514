// brennac-player [options] [game file]
#include "player/main/mainSDL.h"

int main(int argc, char** argv) { return PlayerMain(argc, argv); }
