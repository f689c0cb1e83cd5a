#pragma once

// Second interface of a sample archive whose rows may wait to be stored: the database refuses rows
// for now (its disk full, say) and the application core keeps them, to store them as soon as it
// takes rows again. A test action stores through it to learn what became of its row, and asks it
// about the rows it keeps (APPCORE::RowArchive, the core's sample archive by default).

#include "appcore/database/Guid.h"
#include "appcore/instruments/WaitingRows.h"
#include "framework/ArchiveDataBase.h"
#include "platform/system/Export.h"

#include <optional>

namespace KV_COMMON {

class ORVANTA_EXPORT IWaitingRowArchive : public APPCORE::RowArchive {
public:
    // Stores the record as IArchive::storeData does, and throws as it does: the new row's GUID when
    // the row waits to be stored, none when it is stored (or its failure was reported).
    virtual std::optional<Guid> storeRow(const ORVANTA_CMN::ArchiveDataBase& data) = 0;
};

} // namespace KV_COMMON
