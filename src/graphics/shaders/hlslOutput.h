// The shader source emitter: writes one linked GLSL stage (glslang's
// intermediate tree) as source for another shader language, together with
// the stage's reflection (vertex inputs, uniform offsets, block size).
#pragma once

#include <string>

namespace glslang {
class TIntermediate;
}  // namespace glslang
class TInfoSink;

// Output languages of the emitter.
enum TShaderTarget : int {
    eTargetGlslEs100 = 0,
    eTargetHlsl3 = 1,
    eTargetHlsl4 = 2,
    eTargetPssl = 3,
    eTargetMetal = 4,
    eTargetGlsl450 = 5,
};

// Writes the stage of intermediate for target. With container the result is a
// whole container section ("metal;" or "glsl;", the stage, the reflection and
// the source, each with its length), else the source alone; the source is
// also left in sink.debug, which is cleared first. Empty when tree is false or
// the intermediate has no tree. Not re-entrant: emissions must not overlap.
std::string output(const glslang::TIntermediate& intermediate, TInfoSink& sink, bool tree, int target, bool container);

// How many constructs the last output() call wrote as the front end's labels
// (no written form in the target: the source is then not valid), and the
// first such label.
int outputFallbacks(std::string* firstLabel = nullptr);
