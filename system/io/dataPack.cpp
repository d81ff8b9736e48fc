// The data pack a release carries after its program (see dataPack.h): found from the end of the
// program's ELF image, mapped read-only, every file's checksum tested when it is opened, so a
// damaged release stops at once with one line instead of showing half its pictures.
#include "system/io/dataPack.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "system/debug/debugPrint.h"

// Reading keeps one pack in the static dataPack record: dataPackOpen or dataPackOpenFile reaches
// openRegion, which maps the file and has parsePack check it and fill the file list, after which
// dataPackFind hands out pointers into the map. dataPackFind and dataPackPresent open nothing
// themselves, so an open call has to come first. dataPackWrite emits the layout that parsePack
// reads, so a change to either needs the matching change in the other.
static const char packMagic[8] = {'V', 'N', 'D', 'R', 'P', 'A', 'K', '1'};

namespace {
struct PackFile {
    std::string name;
    uint64_t offset;
    uint64_t size;
};
} // namespace

// ---- Module state ----
static struct {
    // Set even when no pack was found, so dataPackOpen does not search again.
    bool opened;
    dataPackState_t state;
    void *map;          // the whole file, mapped
    size_t mapSize;
    const uint8_t *pack; // where the pack starts in the map
    std::vector<PackFile> files;
} dataPack;

// ---- Internal helpers ----

static uint32_t readU32(const uint8_t *p)
{
    // Putting the number together byte by byte makes it independent of the machine's byte order
    // and of p's alignment: the bytes 2C 01 00 00 give 0x012C, which is 300.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t readU64(const uint8_t *p) { return (uint64_t)readU32(p) | (uint64_t)readU32(p + 4) << 32; }

static void putU32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}

static void putU64(std::vector<uint8_t> &out, uint64_t v)
{
    putU32(out, (uint32_t)v);
    putU32(out, (uint32_t)(v >> 32));
}

static uint32_t crcOf(const uint8_t *data, uint64_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib takes the length as a uInt, so a longer run is fed in steps of at most 1 GiB: 2.5
        // GiB goes in as 1, 1 and 0.5.
        uInt step = size > (1u << 30) ? (1u << 30) : (uInt)size;
        crc = crc32(crc, data, step);
        data += step;
        size -= step;
    }
    return (uint32_t)crc;
}

// Leaves opened and state to the callers, since a damaged pack is unmapped yet still counts as
// opened.
static void unmap(void)
{
    if (dataPack.map)
        munmap(dataPack.map, dataPack.mapSize);
    dataPack.map = nullptr;
    dataPack.mapSize = 0;
    dataPack.pack = nullptr;
    dataPack.files.clear();
}

// Reads the index of the packSize bytes at pack; the reason it is no pack otherwise.
static const char *parsePack(const uint8_t *pack, uint64_t packSize)
{
    if (packSize < DATA_PACK_TRAILER_BYTES)
        return "it is cut short";
    const uint8_t *trailer = pack + packSize - DATA_PACK_TRAILER_BYTES;
    if (std::memcmp(trailer, packMagic, sizeof packMagic) != 0)
        return "its end is missing";
    // Catches bytes lost or added after the pack was written, since openRegion passes everything
    // from start to the file's end.
    if (readU64(trailer + 8) != packSize)
        return "its size does not match";
    uint32_t count = readU32(trailer + 16);
    uint32_t indexCrc = readU32(trailer + 20);
    uint64_t indexOffset = readU64(trailer + 24);
    uint64_t indexEnd = packSize - DATA_PACK_TRAILER_BYTES;
    if (indexOffset > indexEnd)
        return "its index lies outside it";
    const uint8_t *index = pack + indexOffset;
    // Checked before any entry is read, so a damaged length or offset is not followed.
    if (crcOf(index, indexEnd - indexOffset) != indexCrc)
        return "its index is damaged";
    const uint8_t *p = index, *end = pack + indexEnd;
    for (uint32_t i = 0; i < count; i++) {
        if ((size_t)(end - p) < 4)
            return "its index is cut short";
        uint32_t nameLength = readU32(p);
        p += 4;
        // The 20 bytes after the name are the offset (8), the size (8) and the CRC (4). The sum is
        // made in 64 bits, so a name length near 2^32 cannot wrap round to a small number.
        if ((size_t)(end - p) < (uint64_t)nameLength + 20)
            return "its index is cut short";
        PackFile file;
        file.name.assign(reinterpret_cast<const char *>(p), nameLength);
        p += nameLength;
        file.offset = readU64(p);
        file.size = readU64(p + 8);
        uint32_t crc = readU32(p + 16);
        p += 20;
        // Subtracting instead of adding keeps huge values from overflowing: with the index at 120,
        // a file at 100 may have 20 bytes, and one of 50 is refused.
        if (file.offset > indexOffset || file.size > indexOffset - file.offset)
            return "a file lies outside it";
        if (crcOf(pack + file.offset, file.size) != crc) {
            // Static, because openRegion prints the returned pointer after this function has
            // ended.
            static std::string reason;
            reason = "'" + file.name + "' is damaged";
            return reason.c_str();
        }
        dataPack.files.push_back(file);
    }
    if (p != end)
        return "its index does not match its file count";
    return nullptr;
}

static dataPackState_t openRegion(const char *path, uint64_t start, bool programEnd)
{
    dataPackClose();
    dataPack.opened = true;
    dataPack.state = DATA_PACK_NONE;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return dataPack.state;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (uint64_t)info.st_size <= start) {
        close(fd);
        return dataPack.state; // nothing after the program: no pack
    }
    dataPack.mapSize = (size_t)info.st_size;
    // Mapped from byte 0 because mmap wants a page-aligned offset, which start need not be; start
    // is added to the pointer afterwards.
    void *map = mmap(nullptr, dataPack.mapSize, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    const char *reason = nullptr;
    if (map == MAP_FAILED) {
        dataPack.mapSize = 0;
        reason = "it cannot be mapped";
    } else {
        dataPack.map = map;
        dataPack.pack = static_cast<const uint8_t *>(map) + start;
        reason = parsePack(dataPack.pack, (uint64_t)info.st_size - start);
    }
    if (reason) {
        // Also drops the entries parsePack had added before it failed.
        unmap();
        debugError("The show's packed data in '%s' is damaged: %s%s", path, reason,
                   programEnd ? "; unpack the release again" : "");
        dataPack.state = DATA_PACK_DAMAGED;
        return dataPack.state;
    }
    dataPack.state = DATA_PACK_OK;
    return dataPack.state;
}

// ---- Interface ----

uint64_t dataPackProgramEnd(const char *path)
{
    // Takes the furthest byte reached by the ELF header, the two header tables, the segments and
    // the sections, whatever order they lie in. A table of 30 section headers of 64 bytes at
    // 10000, for instance, moves the end to 11920 unless something reaches further.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    Elf64_Ehdr header;
    uint64_t end = 0;
    if (pread(fd, &header, sizeof header, 0) == (ssize_t)sizeof header &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
        end = sizeof header;
        if (header.e_phentsize == sizeof(Elf64_Phdr)) {
            uint64_t at = header.e_phoff + (uint64_t)header.e_phnum * sizeof(Elf64_Phdr);
            end = at > end ? at : end;
            for (unsigned i = 0; i < header.e_phnum; i++) {
                Elf64_Phdr ph;
                if (pread(fd, &ph, sizeof ph, (off_t)(header.e_phoff + i * sizeof ph)) != (ssize_t)sizeof ph)
                    break;
                end = ph.p_offset + ph.p_filesz > end ? ph.p_offset + ph.p_filesz : end;
            }
        }
        if (header.e_shentsize == sizeof(Elf64_Shdr)) {
            uint64_t at = header.e_shoff + (uint64_t)header.e_shnum * sizeof(Elf64_Shdr);
            end = at > end ? at : end;
            for (unsigned i = 0; i < header.e_shnum; i++) {
                Elf64_Shdr sh;
                if (pread(fd, &sh, sizeof sh, (off_t)(header.e_shoff + i * sizeof sh)) != (ssize_t)sizeof sh)
                    break;
                // SHT_NOBITS sections such as .bss have a size but take no bytes in the file.
                if (sh.sh_type != SHT_NOBITS)
                    end = sh.sh_offset + sh.sh_size > end ? sh.sh_offset + sh.sh_size : end;
            }
        }
    }
    close(fd);
    return end;
}

dataPackState_t dataPackOpen(void)
{
    if (dataPack.opened)
        return dataPack.state;
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    uint64_t end = n > 0 ? dataPackProgramEnd(exe) : 0;
    if (end == 0) {
        dataPack.opened = true;
        dataPack.state = DATA_PACK_NONE;
        return dataPack.state;
    }
    return openRegion(exe, end, true);
}

dataPackState_t dataPackOpenFile(const char *path, uint64_t start) { return openRegion(path, start, false); }

void dataPackClose(void)
{
    unmap();
    dataPack.opened = false;
    dataPack.state = DATA_PACK_NONE;
}

int dataPackPresent(void) { return dataPack.state == DATA_PACK_OK; }

const uint8_t *dataPackFind(const char *path, size_t *size)
{
    if (dataPack.state != DATA_PACK_OK || !path)
        return nullptr;
    if (std::strncmp(path, "./", 2) == 0)
        path += 2;
    for (const PackFile &file : dataPack.files) {
        // The first entry wins when a name was packed twice.
        if (file.name == path) {
            if (size)
                *size = (size_t)file.size;
            return dataPack.pack + file.offset;
        }
    }
    return nullptr;
}

// Offsets count from the first byte written here, not from the start of the stream. Two files of
// 100 and 50 bytes with 8-letter names put the index at 150; it takes 2 * (4 + 8 + 20) = 64 bytes,
// and with the trailer's 32 the pack size is 246.
int dataPackWrite(FILE *out, const std::vector<dataPackEntry_t> &files)
{
    std::vector<uint8_t> index;
    uint64_t offset = 0;
    for (const dataPackEntry_t &file : files) {
        if (!file.bytes.empty() && std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size())
            return 0;
        putU32(index, (uint32_t)file.name.size());
        index.insert(index.end(), file.name.begin(), file.name.end());
        putU64(index, offset);
        putU64(index, file.bytes.size());
        putU32(index, crcOf(file.bytes.data(), file.bytes.size()));
        offset += file.bytes.size();
    }
    std::vector<uint8_t> trailer(packMagic, packMagic + sizeof packMagic);
    putU64(trailer, offset + index.size() + DATA_PACK_TRAILER_BYTES);
    putU32(trailer, (uint32_t)files.size());
    putU32(trailer, crcOf(index.data(), index.size()));
    putU64(trailer, offset);
    if (std::fwrite(index.data(), 1, index.size(), out) != index.size() ||
        std::fwrite(trailer.data(), 1, trailer.size(), out) != trailer.size())
        return 0;
    // Buffered bytes can still fail to reach the file at this point, so the flush decides the
    // result.
    return std::fflush(out) == 0;
}
