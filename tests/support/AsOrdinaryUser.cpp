#include "AsOrdinaryUser.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace salvora {

// access() asks about the real user: swapping only that one keeps this
// process privileged enough to swap it back.
AsOrdinaryUser::AsOrdinaryUser()
{
    if (getuid() == 0 && setresuid(65534, 0, 0) != 0)
        ADD_FAILURE() << "cannot take the ordinary user's identity";
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (geteuid() == 0)
        setresuid(0, 0, 0);
}

}  // namespace salvora
