// The show program's main(): hands the shipped show to the engine and runs the standard entry.
#include "effects/playlist.h"
#include "system/main.h"

int main(int argc, char *argv[])
{
    engineSetProgram(&showProgram);
    return SDL_main(argc, argv);
}
