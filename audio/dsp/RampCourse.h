#pragma once

// The course of a value stepped by a constant increment, sample after sample, in single precision:
// the same floats as the plain loop `course[f] = value; value += step;`, bit for bit, without its
// chain of n dependent additions.
//
// Within one binade of the value every sum is rounded to the same grid, so every step adds the
// same rounded increment and a run of steps is value + k * increment, exactly. The course is
// worked out run by run, with one plain step where a run meets the edge of its binade, where the
// increment falls exactly halfway between two points of the grid (the rounding then goes by the
// parity of the value) and near zero.
//
// Threads: none; no allocation.

namespace Velto::Audio::DSP
{

// Writes the value before each of `n` steps to `course` and returns the value after the last.
float StepRamp(float value, float step, float* course, int n);

} // namespace Velto::Audio::DSP
