#pragma once

// The probe of the renderer, for the test build of the renderer only: a probe request makes the
// call it names itself, as a driver gone astray would (any of the calls every contained program's
// probe makes, scripting/contained/testing/ContainedProbes.h, by the arguments its filter refuses), and the
// call named by the program's "--on-frame=NAME" is made before each frame is played (the renderer
// then fails on a skin's drawing in a way a test chooses), with "--on-width=N" before the frames
// of views N pixels wide only. Besides those, the renderer's own:
//   "hang"                   never answers
//   "answer another picture" a picture of a size the view does not have, before the real one
//   "answer a bad error"     an answer of 12345, before the real one
//   "answer after N ms"      each part of a frame is played N milliseconds late
//   "spin"                   a thread of its own takes a core from then on, frames or none

#include <string_view>

namespace Velto::GLStream
{

// What the program's "--on-frame=NAME" asks for (empty: nothing), and for the frames of views of
// which width ("--on-width=N"; 0: every view).
void SetFrameProbeForTesting(std::string_view call, unsigned width);
void MakeRenderCallForTesting(std::string_view call);

} // namespace Velto::GLStream
