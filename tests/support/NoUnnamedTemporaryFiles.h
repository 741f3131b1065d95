#pragma once

// A process whose file systems make no unnamed temporary files, as a file system without O_TMPFILE
// does (older NFS, FUSE, vfat): opening with O_TMPFILE answers EOPNOTSUPP. The kernel's system call
// filter answers so for the calling process and its children from then on, so that a test sees
// what the product does on such a file system without any switch of the product's own. The filter
// cannot be taken away again: install it in a child (between fork and exec, where only system
// calls may be made, which is all this makes), or in a death test's child.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace TessellarTest
{

// False where the filter cannot be installed (another architecture, a kernel without filters).
inline bool RefuseUnnamedTemporaryFiles()
{
#if defined(__x86_64__)
    constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // O_TMPFILE holds O_DIRECTORY: its own bit is the rest.
    constexpr std::uint32_t kTemporaryBit = O_TMPFILE & ~O_DIRECTORY;
    // The low half of a 64-bit argument (little-endian).
    constexpr auto argument = [](int index)
    { return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index); };
    constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
    static const sock_filter kProgram[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // openat(folder, path, flags, mode)
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(2)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTemporaryBit, 4, 5),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#ifdef __NR_open
        // open(path, flags, mode)
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument(1)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTemporaryBit, 0, 1),
#else
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#endif
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    static const sock_fprog kFilter = {static_cast<unsigned short>(sizeof kProgram / sizeof kProgram[0]),
                                       const_cast<sock_filter*>(kProgram)};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &kFilter) == 0;
}

} // namespace TessellarTest
