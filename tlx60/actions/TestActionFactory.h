#pragma once

#include "kincore/ITestActionFactory.h"
#include "kincore/KVTestActionFactory.h"
#include "platform/system/Export.h"

namespace TLX60 {

// The TLX60 series' test actions and the test methods they run: one factory per process, filled
// while the module loads (the measure, check and null actions; every method of the library but the
// jet-fuels method). Only read afterwards, from any thread. Methods are listed under the names users
// gave them, read from the method-name archive.
class ORVANTA_EXPORT TestActionFactory : public KV_COMMON::KVTestActionFactory {
public:
    // The process's factory, made by the first call; concurrent first calls wait for it.
    static KV_COMMON::ITestActionFactory& getFactory();

    TestActionFactory(const TestActionFactory&) = delete;
    TestActionFactory& operator=(const TestActionFactory&) = delete;

private:
    TestActionFactory();
};

} // namespace TLX60
