// The hand-over from rendering to encoding: a small ring of frame buffers, all made before
// the first frame, and a second thread that writes each filled buffer while the next frame is
// drawn. The rendering thread blocks only when every buffer is waiting for the writer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Writes one frame (frameNumber counts from 0). Runs on the writer thread. Returns false with a
// reason in *message to stop the export.
typedef bool (*exportFrameWriter_t)(void *context, const uint8_t *pixels, int frameNumber, std::string *message);

// Makes slots buffers of frameBytes each and starts the writer thread. False when either
// cannot be had.
bool exportPipelineStart(size_t frameBytes, int slots, exportFrameWriter_t writer, void *context);

// A free buffer to read the next frame into; waits while all are taken. Null once the writer
// has failed: the export is to stop.
uint8_t *exportPipelineAcquire(void);

// Hands a filled buffer (from exportPipelineAcquire) to the writer.
void exportPipelineSubmit(uint8_t *buffer, int frameNumber);

// Lets the writer finish what it has, stops the thread and frees the buffers. True when every
// frame was written; else *message holds the writer's reason.
bool exportPipelineFinish(std::string *message);

// Seconds the writer spent writing, and the rendering thread waiting for a free buffer.
double exportPipelineWriterSeconds(void);
double exportPipelineWaitSeconds(void);
// Processor time the writer thread used (its encoders' own threads not included); known once
// exportPipelineFinish has returned.
double exportPipelineWriterCpuSeconds(void);
