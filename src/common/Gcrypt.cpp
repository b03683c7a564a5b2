#include "common/Gcrypt.h"

#include <gcrypt.h>
#include <mutex>

namespace qm {

bool gcryptReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        // Another part of the program may have finished the initialisation already.
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            ready = true;
            return;
        }
        if (!gcry_check_version(GCRYPT_VERSION))
            return;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        ready = true;
    });
    return ready;
}

} // namespace qm
