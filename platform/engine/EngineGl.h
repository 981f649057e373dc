#pragma once
// The graphics-state switches the engine's preview rendering is wrapped in. The preview is
// drawn on the CPU, so there is no graphics context and the switches change nothing; they
// exist so the save keeps its enable / render / disable order in one place.

namespace Velmora::Oravex::Engine {

constexpr unsigned kGlProgramPointSize = 0x8642;

inline void glEnableState(unsigned /*capability*/) {}
inline void glDisableState(unsigned /*capability*/) {}

} // namespace Velmora::Oravex::Engine
