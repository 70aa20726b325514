#pragma once
// Self tail calls of plain-value static functions generated as jumps, with
// an accumulator for returns of the form X op F(a), and guarded self calls
// made in place one level deep (see ZorbelGenTailCalls.cpp).

class GenInfo;
class FunctionDef;
class ReturnNode;
class FunctionCallNode;

// The body of a function with such returns (true), with the loop's start
// and accumulator; false, nothing generated, for any other function.
bool ZbSelfLoopBody(GenInfo& g, FunctionDef* f);
// A return of a function with a loop: generated here (true), or nothing
// done (false) when the function has none.
bool ZbSelfLoopReturn(GenInfo& g, ReturnNode* r);
// A self call of such a function whose body starts with a pure guard: the
// guard tested in place, the call made only when it does not hold (true);
// false, nothing done, for any other call.
bool ZbSelfCallInline(GenInfo& g, FunctionCallNode* call, int dest);
// Once a batch's code is placed: the addresses the loops leave on the stack.
void ZbPlaceTailFrames();
