// The show program's main(): hands the shipped show to the engine and runs the standard entry,
// with live code and the exporter (--export FILE) that its CMake file built in.
#include "effects/playlist.h"
#include "system/live/live.h"
#include "system/main.h"

int main(int argc, char *argv[])
{
    engineSetProgram(&showProgram);
    liveSetBuild(LIVE_PROGRAM_BUILD); // where --live rebuilds the scenes (vandrel_live in CMakeLists.txt)
    mainSetExport(MAIN_PROGRAM_EXPORT); // --export FILE writes the show's video (vandrel_export)
    return SDL_main(argc, argv);
}
