#pragma once
// While it lives, permission checks of this process see an ordinary user
// (root passes every access test, which would hide the refusals).

namespace salvora {

class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
};

}  // namespace salvora
