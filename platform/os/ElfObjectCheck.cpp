/*
 * Decides from a file's headers whether the dynamic loader may be given it. The checks run from
 * the outside in: regular file, ELF header, machine, program-header table, then the extent of the
 * segments, with later steps relying on sizes and fields that earlier ones have confirmed. The
 * first failure puts its reason in problem and ends the check; success clears problem. Reads go by
 * offset through one descriptor that closes itself on return.
 */
#include "platform/os/ElfObjectCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Velmora::Oravex::Foundation {

namespace {

#if UINTPTR_MAX == 0xffffffffffffffffULL
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
// Follows the pointer width this code is built for, so a 64-bit process refuses 32-bit objects and
// the reverse.
constexpr unsigned char NativeClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char NativeClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char NativeData = ELFDATA2LSB;
#else
constexpr unsigned char NativeData = ELFDATA2MSB;
#endif

#if defined(__x86_64__)
constexpr std::uint16_t NativeMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t NativeMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t NativeMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t NativeMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t NativeMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t NativeMachine = EM_PPC64;
#else
#error "no ELF machine code known for this target"
#endif

// A real shared object has a few dozen program headers; the bound keeps a forged count from
// sizing a large read.
constexpr std::uint64_t MaxProgramHeaders = 4096;

// Closes the descriptor on every return path; copying is disabled because two owners would close
// it twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    int get() const { return mFd; }

private:
    int mFd;
};

// pread may return fewer bytes than asked, so the loop continues from done until size is reached.
// End of file (0) counts as failure, and a call interrupted by a signal is repeated.
bool readExactly(int fd, void* target, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<unsigned char*>(target);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// offset + size <= limit without overflow.
bool rangeInside(std::uint64_t offset, std::uint64_t size, std::uint64_t limit)
{
    // With offset 10, size 2^64 - 1 and limit 100, a plain sum would wrap to 9 and pass; here size
    // is compared with 90 and fails.
    return offset <= limit && size <= limit - offset;
}

} // namespace

bool checkLoadableSharedObject(const std::string& pathUtf8, std::string& problem)
{
    // Non-blocking, so that a FIFO put where a plug-in is expected cannot stall the open.
    const FileDescriptor fd(::open(pathUtf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        problem = "cannot open " + pathUtf8 + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asks the open descriptor rather than the path, so the file examined is the one read below.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = pathUtf8 + " is not a regular file";
        return false;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    const std::string prefix = pathUtf8 + " is not a loadable shared object: ";

    ElfHeader header{};
    if (fileSize < sizeof header || !readExactly(fd.get(), &header, sizeof header, 0)) {
        problem = prefix + "shorter than an ELF header";
        return false;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        problem = prefix + "no ELF magic";
        return false;
    }
    // Header fields wider than a byte are read in native layout, so class and byte order must
    // match before their values mean anything.
    if (header.e_ident[EI_CLASS] != NativeClass || header.e_ident[EI_DATA] != NativeData ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
        problem = prefix + "ELF class, byte order or version of another machine";
        return false;
    }
    if (header.e_type != ET_DYN) {
        problem = prefix + "not a shared object";
        return false;
    }
    if (header.e_machine != NativeMachine) {
        problem = prefix + "built for another machine";
        return false;
    }
    // The table is read straight into an array of ProgramHeader, so the entry size must match
    // exactly; the ELF header itself may be longer.
    if (header.e_ehsize < sizeof header || header.e_phentsize != sizeof(ProgramHeader)) {
        problem = prefix + "unexpected header sizes";
        return false;
    }

    std::uint64_t headerCount = header.e_phnum;
    if (headerCount == PN_XNUM) {
        // The real count sits in the first section header.
        SectionHeader first{};
        if (header.e_shentsize != sizeof first || !rangeInside(header.e_shoff, sizeof first, fileSize) ||
            !readExactly(fd.get(), &first, sizeof first, header.e_shoff)) {
            problem = prefix + "program-header count outside the file";
            return false;
        }
        headerCount = first.sh_info;
    }
    if (headerCount == 0 || headerCount > MaxProgramHeaders) {
        problem = prefix + "no usable program-header table";
        return false;
    }
    // The bound above keeps this small: at most 4096 * 56 = 229376 bytes with 64-bit headers.
    const std::uint64_t tableSize = headerCount * sizeof(ProgramHeader);
    if (!rangeInside(header.e_phoff, tableSize, fileSize)) {
        problem = prefix + "program-header table extends past the end of the file (truncated?)";
        return false;
    }
    std::vector<ProgramHeader> table(static_cast<std::size_t>(headerCount));
    if (!readExactly(fd.get(), table.data(), static_cast<std::size_t>(tableSize), header.e_phoff)) {
        problem = prefix + "cannot read the program-header table";
        return false;
    }
    bool anyLoadable = false;
    for (const ProgramHeader& segment : table) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        // Memory beyond the file part is zero-filled, so p_memsz may exceed p_filesz but not the
        // reverse.
        if (segment.p_filesz > segment.p_memsz) {
            problem = prefix + "segment larger in the file than in memory";
            return false;
        }
        // In an 8192-byte file, a segment at 4096 with 8192 file bytes needs more than the 4096
        // left and is refused.
        if (!rangeInside(segment.p_offset, segment.p_filesz, fileSize)) {
            problem = prefix + "a loadable segment extends past the end of the file (truncated?)";
            return false;
        }
        // PT_DYNAMIC is bounds-checked like PT_LOAD but does not count here: without a PT_LOAD
        // there is nothing to map.
        anyLoadable = anyLoadable || segment.p_type == PT_LOAD;
    }
    if (!anyLoadable) {
        problem = prefix + "no loadable segment";
        return false;
    }
    problem.clear();
    return true;
}

} // namespace Velmora::Oravex::Foundation
