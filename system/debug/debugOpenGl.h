// OpenGL error queue checks: whether an error is pending, and logging all pending errors.
// Stack overflow and underflow errors are never reported.
#pragma once

int isOpenGlError(void);
int getOpenGlError(void);
void printOpenGlErrors(void);
void printOpenGlShaderInfo(unsigned int obj);
void printOpenGlShaderProgramInfo(unsigned int obj);
