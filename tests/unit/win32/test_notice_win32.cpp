// The lock of one product's uninstall under Wine: held by the first claim
// until the process ends, whatever the letter case of the product's names,
// and one product's lock leaves another's free.
#include <gtest/gtest.h>

#include "iscript/uninstall/winmain.h"

namespace
{

TEST(ProductLock, OneClaimPerProductInAnyLetterCase)
{
    EXPECT_EQ(ClaimProductLock("Akme", "Widget \xC3\xA9t\xC3\xA9"), 1);
    // The uninstall entry's key is found in any letter case, and so is the lock.
    EXPECT_EQ(ClaimProductLock("Akme", "Widget \xC3\xA9t\xC3\xA9"), 0);
    EXPECT_EQ(ClaimProductLock("AKME", "WIDGET \xC3\x89T\xC3\x89"), 0);
    EXPECT_EQ(ClaimProductLock("Akme", "Gadget"), 1);
}

} // namespace
