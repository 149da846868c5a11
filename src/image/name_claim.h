#pragma once
// Putting a finished file under a name without ever replacing what is there:
// the name is claimed atomically, so that two processes (shards of one job,
// machines sharing a folder) cannot both take it, and a taken name is left
// as it is.
#include <string>

namespace pix {

// The ways to claim a name, in the order they are tried: each later one
// serves file systems the earlier one does not.
enum class ClaimWay {
    RenameNoReplace,       // renameat2 with RENAME_NOREPLACE (local file systems)
    LinkThenUnlink,        // a hard link, then the temporary name goes (NFS, older kernels)
    ExclusivePlaceholder,  // an empty file created exclusively, then replaced (no hard links: FAT)
};

// The result of a claim: 0 when the file took the name, EEXIST when the
// name is taken (the file stays at `from`), another errno on failure.
int claimName(const std::string& from, const std::string& to);
// The same by one way only; ENOTSUP when the file system does not offer it.
int claimNameBy(ClaimWay way, const std::string& from, const std::string& to);

// The n-th name for path (n >= 2): " (n)" before the extension of its file
// name, "a.jpg" -> "a (2).jpg", "a" -> "a (2)".
std::string numberedName(const std::string& path, int n);

}  // namespace pix
