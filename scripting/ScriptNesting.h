#pragma once

// How deep a script text nests, measured before the text reaches AngelScript's compiler. The
// compiler descends recursively into every nested construct: 5,000 nested brackets overflow the
// stack of the thread that compiles, and a chain of conditional expressions costs time that grows
// with a power of its length. A skin's script is a document from anywhere, so deeper text is
// refused before it is compiled.
//
// What counts, one level each: an open bracket, brace or parenthesis; a conditional expression
// ("?") or an assignment inside an expression that is still open; the body of an if, else, for,
// while, do or switch that has not ended. An "else if" adds one level per link of the chain.
// Comments, string literals and character literals count nothing.
//
// Any thread.

#include <string_view>

namespace Velto::AngelScriptEngine
{

// Deeper than a real script goes, yet shallow enough for a thread with a small stack.
inline constexpr int kMaxScriptNesting = 100;

struct SNestingProblem
{
    int line = 0;   // 1-based; 0 when the text is within the bound
    int column = 0; // 1-based
};

// The place where the text first goes deeper than maxDepth, or line 0 when it never does.
SNestingProblem FindExcessiveNesting(std::string_view text, int maxDepth = kMaxScriptNesting);

} // namespace Velto::AngelScriptEngine
