// The Movie class of typed scripts: videos opened by a script and drawn
// frame by frame, and the script objects of scene objects' videos.
#pragma once

class TMovie;

// Hands the natives to the class registration (before or after LoadZorbel).
void InstallMovieNatives();
