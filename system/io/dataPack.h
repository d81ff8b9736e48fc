// The show's data packed onto the end of its program, as a release carries it: every file of the
// data folder under its "data/..." name, found when neither data/ folder on disk has the file.
// The pack is mapped, not read, so opening it costs one pass over its bytes to check them.
//
// Layout, appended after the program's last ELF byte, all numbers little-endian:
//   the files' bytes, one after another
//   the index: per file a u32 name length, the name, a u64 offset from the pack's start, a u64
//   size and the CRC-32 of its bytes
//   the trailer (DATA_PACK_TRAILER_BYTES): "VNDRPAK1", a u64 pack size (from the pack's start to
//   the file's end), a u32 file count, the index's CRC-32, a u64 index offset.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#define DATA_PACK_TRAILER_BYTES 32

typedef enum {
    DATA_PACK_NONE = 0, // the program carries no pack: files come from the data/ folders alone
    DATA_PACK_OK,
    DATA_PACK_DAMAGED,  // bytes after the program that are no whole pack; the one error line said what
} dataPackState_t;

// Opens the pack the running program carries, once; later calls give the same answer. A damaged
// pack logs one error line naming the program and what is wrong with it.
dataPackState_t dataPackOpen(void);
// The same for a pack that starts at byte start of the file at path (tests, the packer's check).
dataPackState_t dataPackOpenFile(const char *path, uint64_t start);
void dataPackClose(void);

int dataPackPresent(void);
// The bytes of the file the program names "data/..." (a leading "./" is allowed), or null when
// the pack has no such file or there is no pack. The bytes stay valid until dataPackClose.
const uint8_t *dataPackFind(const char *path, size_t *size);

// Where a program's own ELF image ends in the file at path (the pack starts there); 0 when the
// file is no 64-bit ELF file.
uint64_t dataPackProgramEnd(const char *path);

// One file to pack: its name as the program asks for it ("data/bg.PNG") and its bytes.
typedef struct {
    std::string name;
    std::vector<uint8_t> bytes;
} dataPackEntry_t;

// Appends a pack of the files to an open stream positioned at its end; 0 when writing failed.
int dataPackWrite(FILE *out, const std::vector<dataPackEntry_t> &files);
