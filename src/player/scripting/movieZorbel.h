// The Movie class of typed scripts: videos opened by a script and drawn
// frame by frame, and the script objects of scene objects' videos.
#pragma once

class TMovie;

// Hands the natives to the class registration (before or after LoadZorbel).
void InstallMovieNatives();

// Takes the script callback a movie holds (null when none); the movie keeps
// none afterwards. The entity drawing calls it when a scene video ends.
void* TakeMovieScriptCallback(TMovie* movie);
