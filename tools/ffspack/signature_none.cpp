// Builds without libcrypto read no signatures: the signer of a program is
// refused with the reason, and publish is not offered.
#include "ffspack/publisher.h"

namespace ffspack
{

bool CanReadSignatures()
{
    return false;
}

bool ReadSigner(const Bytes &, Bytes &, std::string &problem)
{
    problem = "cannot be read for its signer by this build of ffspack (built without libcrypto); "
              "give the publisher's certificate (PEM or DER) or use the Linux build";
    return false;
}

} // namespace ffspack
