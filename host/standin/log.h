// The host log file, for the stand-in's libraries and the sim.
#pragma once

#include <filesystem>

namespace korvex::standin {

std::filesystem::path LogPath();
void WriteLogEntry(int level, int eventType, const char* file, int line, const char* function,
                   const char* signature, const char* text);

}  // namespace korvex::standin
