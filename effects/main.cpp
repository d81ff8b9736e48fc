// The show program's main(): hands the shipped show to the engine and runs the standard entry.
#include "effects/playlist.h"
#include "system/live/live.h"
#include "system/main.h"

int main(int argc, char *argv[])
{
    engineSetProgram(&showProgram);
    liveSetBuild(LIVE_PROGRAM_BUILD); // where --live rebuilds the scenes (vandrel_live in CMakeLists.txt)
    return SDL_main(argc, argv);
}
