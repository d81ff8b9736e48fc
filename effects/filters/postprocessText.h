// Text post-process: a picture (typically text) is rendered small into a 256 x 256 corner of the
// frame, then captured and scattered as 200 fragments, each cut out by the alpha of a mask
// picture; the fragments jump to new places every 0.045 s of show time. A scene calls
// postprocessTextStartRun before drawing the picture and postprocessTextEndRun after it.
#pragma once

void postprocessTextInit(const char *name);
void postprocessTextStartRun(float time);
void postprocessTextEndRun(float time);
void postprocessTextDeinit(void);
