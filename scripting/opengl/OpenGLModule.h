#pragma once

// The script module "OpenGL": the fixed-function OpenGL 1.1 type names, constants and the functions
// that take plain values, and four light and material functions that take a script array. Scripts
// draw into whatever context is current on the thread, through a guard that keeps each call within
// what the script made there, the surface drawn and the skin's budgets (OpenGLModuleGuard.h); with
// no context current a call does nothing.

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velto::AngelScriptEngine
{

// Registers the module with the engine; a build without native calling conventions gets nothing.
// Refused registrations are reported by the engine's message callback.
void RegisterOpenGL(AngelScript::asIScriptEngine* engine);

// What the module registers, for tests.
int GetOpenGLConstantCount();
int GetOpenGLFunctionCount();

} // namespace Velto::AngelScriptEngine
