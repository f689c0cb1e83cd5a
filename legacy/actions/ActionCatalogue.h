#pragma once

// Every action of the module by its number: name, menu text and the class that makes it. The driver
// (CTrayViscometer) is its only user; lookups by name search in a fixed order, so that the two
// actions named "LX41 Instrument Settings" always yield the save action.

#include "appcore/instruments/Action.h"

#include "platform/system/Export.h"

#include <functional>
#include <memory>
#include <string>

namespace LX_41 {

class CTrayViscometer;

constexpr int kActionCount = 20;
enum ActionId { kNullActionId = 0, kMeasureId = 1, kCheckStandardId = 2, kWashId = 18, kAdvanceTrayId = 19 };

// The fixed name of the action of that number; empty outside the table.
ORVANTA_EXPORT std::wstring CatalogueName(int id);
// The number of the first action of that name in the search order; -1 when none bears it.
int CatalogueIdByName(const std::wstring& name);
// A new action of that number; InvalidException outside the table.
std::unique_ptr<Action> CreateCatalogueAction(CTrayViscometer& instrument, int id);

// The maker of an action whose class lives above this library (the module's windows). Makers are kept
// per instrument model (the driver profile's model text, "LX41", "LX42"...): every module registers
// the windows of its own model, so one process holding several legacy modules never opens a window
// of one model for an instrument of another. A registered maker replaces the named stand-in of that
// number for that model only; ids outside the table are ignored. Registering twice keeps the later
// maker. Any thread.
using CatalogueMaker = std::function<std::unique_ptr<Action>(CTrayViscometer&)>;
ORVANTA_EXPORT void RegisterCatalogueAction(const std::wstring& model, int id, CatalogueMaker maker);

} // namespace LX_41
