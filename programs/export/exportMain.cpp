// vandrel-export: the shipped show through the exporter alone, the same export as
// `vandrel --export FILE` with --output FILE naming the file (default vandrel.mp4).
#include "effects/playlist.h"
#include "system/engine.h"
#include "system/export/exportShow.h"

int main(int argc, char *argv[])
{
    engineSetProgram(&showProgram);
    return exportShowRun(argc, argv);
}
